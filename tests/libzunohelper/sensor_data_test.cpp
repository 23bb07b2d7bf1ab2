#include "common/catalogue/framework_exceptions.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

namespace tarvik::monitoring_modules::libzunohelper {
namespace {

/// A record whose one setting stands `depth` objects deep, the record itself included.
std::string nested(std::size_t depth) {
    std::string json = R"({"kind":"k","settings":)";
    for (std::size_t i = 1; i < depth; ++i) {
        json.append(R"({"a":)");
    }
    return json.append("1").append(depth, '}');
}

/// The error of a record without backslashes; "no error" without one.
std::string error_in(std::string_view json) {
    std::string error = error_of([&] { (void)wrap(json); });
    std::erase(error, '\\');
    return error;
}

TEST(sensor_data_wrapper, flattens_settings_to_their_json_texts) {
    const auto data = wrap(R"( {"other": [{"kind": [1]}], "settings": {
        "host": "plc \u00e4\n", "credentials": {"connection_opcua": {"port": 4840, "x.y": ""}, "z": true},
        "credentials.connection_opcua.server_name": "a", "off": false, "none": null,
        "small": 0.001, "large": 18446744073709551615, "beyond": 18446744073709551616,
        "exponent": 1e3, "minus": -0, "least": -9223372036854775808, "twice": 1, "twice": "2",
        "gone": 1, "gone": null, "": "empty", "object": {}}, "kind": "k"} )");
    EXPECT_EQ(data.kind(), "k");
    std::string found;
    for (const auto& [key, text] : data.settings().all()) {
        found.append(key).append("=").append(text.view()).append(";");
    }
    EXPECT_EQ(
        found,
        "=empty;beyond=18446744073709551616;credentials.connection_opcua.port=4840;"
        "credentials.connection_opcua.server_name=a;credentials.connection_opcua.x.y=;"
        "credentials.z=true;exponent=1e3;host=plc ä\n;large=18446744073709551615;"
        "least=-9223372036854775808;minus=-0;off=false;small=0.001;twice=2;"
    );
}

TEST(sensor_data_wrapper, rejects_what_is_no_such_record) {
    const std::string absent = "#:libzunohelper.error.setting_not_available";
    const std::string json_error = "#:libjsonparser.error.";
    const std::string no_object = json_error + "parse[It is not an object.]";
    const auto syntax = [&](const char* byte) {
        return json_error + "parse[Syntax error at byte " + byte + ".]";
    };
    const std::pair<std::string, std::string> rows[] = {
        {R"({"settings":{}})", absent + "[kind]"},
        {R"({"kind":null,"settings":{}})", absent + "[kind]"},
        {R"({"kind":"k"})", absent + "[settings]"},
        {R"({"kind":"k","settings":null})", absent + "[settings]"},
        {R"({"kind":1,"settings":{}})", json_error + "conversion[kind,string]"},
        {R"({"kind":{},"settings":{}})", json_error + "conversion[kind,string]"},
        {R"({"kind":[],"settings":{}})", json_error + "conversion[kind,string]"},
        {R"({"kind":"k","settings":"x"})", json_error + "conversion[settings,object]"},
        {R"({"kind":"k","settings":{"a":{"b":[]}}})", json_error + "unexpected_array[a.b]"},
        {R"({"kind":"k","settings":[]})", json_error + "unexpected_array[settings]"},
        {"[]", no_object},
        {"null", no_object},
        {R"("secret")", no_object},
        {"", syntax("1")},
        {"{", syntax("2")},
        {R"({"kind":"secret" "settings":{}})", syntax("27")},
        {R"({"kind":"k","settings":{}}x)", syntax("27")},
        {{"{\"kind\":\"k\",\"settings\":{}}\0", 27}, syntax("27")},
        {{"{\"kind\":\"k\",\"settings\":{}}\0 {\"kind\":\"other\"}", 44}, syntax("27")},
        {{"{\"kind\":\0\"k\",\"settings\":{}}", 27}, syntax("9")},
        {R"({"kind":"k","settings":{"password":{"secret":[]}}})",
         json_error + "unexpected_array[password.*****]"},
        {R"({"kind":"k","settings":{"password":"secret)", syntax("43")},
        {"{\"kind\":\"\xC3\x28\"}", syntax("11")},
        {"{\"kind\":\"\xff\"}", syntax("10")},
        {nested(32), "no error"},
        {nested(33), json_error + "parse[It is nested too deeply.]"},
        {R"({"x":)" + std::string(32, '['), json_error + "parse[It is nested too deeply.]"},
    };
    for (const auto& [json, error] : rows) {
        EXPECT_EQ(error_in(json), error) << json;
    }
}

TEST(sensor_data_wrapper, has_limits) {
    const std::string key(257, 'k');
    EXPECT_TRUE(
        wrap(R"({"kind":"k","settings":{")" + key + R"(":{"a":"1"}}})").settings().all().empty()
    );
    std::string largest = R"({"kind":"k","settings":{}})";
    largest.append(sensor_data_wrapper::max_size_bytes - largest.size(), ' ');
    EXPECT_EQ(error_in(largest), "no error");
    EXPECT_EQ(error_in(largest + " "), "#:libzunohelper.error.message_too_long[1048577,1048576]");
    EXPECT_THROW((sensor_data_wrapper{nullptr, 0}), libjsonparser::exceptions::parse);
    EXPECT_THROW((sensor_data_wrapper{nullptr, 1}), libjsonparser::exceptions::parse);
}

TEST(sensor_data_wrapper, shows_its_record_without_secrets) {
    const auto data = wrap(R"({"kind":"k","settings":{"host":"a\"\\\u0001ü","tarvikcloudapikey":"s",
        "credentials":{"client_key":{"hunter1":"s","hunter2":{"hunter3":1}},"client_key_password":"s","password":"",
        "passwords":"p","sub":{"password":"s"}}}})");
    EXPECT_EQ(
        data.to_json(),
        R"({"kind":"k","settings":{"credentials.client_key.*****":"*****",)"
        R"("credentials.client_key_password":"*****","credentials.password":"",)"
        R"("credentials.passwords":"p","credentials.sub.password":"*****",)"
        R"("host":"a\"\\\u0001ü","tarvikcloudapikey":"*****"}})"
    );
}

TEST(sensor_data_wrapper, shows_a_certificate_unless_there_is_something_else) {
    const std::string certificate = "-----BEGIN CERTIFICATE-----\\nMIIB+/==\\r\\n\\n"
                                    "-----END CERTIFICATE-----\\n";
    const std::string key = "-----BEGIN PRIVATE KEY-----\\nMIIE\\n-----END PRIVATE KEY-----\\n";
    const std::pair<std::string, bool> rows[] = {
        {"", true},
        {" \\n", true},
        {certificate, true},
        {certificate + "\\n" + certificate, true},
        {certificate + key, false},
        {key + certificate, false},
        {certificate + "hunter2", false},
        {certificate.substr(0, certificate.size() - 8), false}, // not closed
        {"-----BEGIN CERTIFICATE-----\\n" + key + "-----END CERTIFICATE-----", false},
        {"MIIEvQIBADANBgkqhkiG9w0BAQ", false}, // without its armour, it might be anything
    };
    for (const auto& [text, shown] : rows) {
        std::string record = R"({"kind":"k","settings":{"client_certificate":")";
        record.append(text).append(R"("}})");
        const std::string json = wrap(record).to_json();
        EXPECT_EQ(json == record, shown) << json;
        EXPECT_EQ(json.find("*****") == std::string::npos, shown) << json;
    }
    const auto below = wrap(R"({"kind":"k","settings":{"client_certificate":{"hunter2":"x"}}})");
    EXPECT_EQ(below.to_json().find("hunter2"), std::string::npos);
}

} // namespace
} // namespace tarvik::monitoring_modules::libzunohelper
