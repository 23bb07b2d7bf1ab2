#include "host/connection_arguments.hpp"
#include "host/probe_error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvik::monitoring_modules::probe {
namespace {

using testing::HasSubstr;

TEST(server_address, is_read_as_people_write_it) {
    const std::pair<std::string, named_server> rows[] = {
        {"plc-7", {"plc-7"}},
        {"PLC_7.example.", {"PLC_7.example."}},
        {"10.0.0.7:65535", {"10.0.0.7", 65535}},
        {"::1", {"::1"}},
        {"fe80::1%eth0", {"fe80::1%eth0"}},
        {"[fe80::1%eth0]:4841", {"fe80::1%eth0", 4841}},
        {"[::ffff:10.0.0.7]", {"::ffff:10.0.0.7"}},
        {"opc.tcp://plc", {"plc"}},
        {"OPC.TCP://plc:4841/", {"plc", 4841}},
        {"opc.tcp://[::1]:4840/UA/Line 1", {}},
        {"opc.tcp://[::1]:4840/UA/Line%201:2?x", {"::1", 4840, "UA/Line%201:2?x"}},
        {"opc.tcp://plc//a", {"plc", std::nullopt, "/a"}}, // which the module refuses
    };
    for (const auto& [text, wanted] : rows) {
        const parsed_server parsed = parse_server(text);
        EXPECT_EQ(parsed.server.value_or(named_server{}), wanted) << text;
        EXPECT_EQ(parsed.problem.empty(), parsed.server.has_value()) << text;
    }
}

TEST(server_address, is_refused_with_a_reason) {
    const std::pair<std::string, const char*> rows[] = {
        {"", "expected HOST"},
        {"a b", "expected HOST"},
        {"10.0.0.0/24", "expected HOST"}, // a network
        {"plc:4840/UA", "opc.tcp://HOST:PORT/PATH"},
        {"*", "expected HOST"},
        {"-a", "expected HOST"},
        {":4840", "expected HOST"},
        {"a:", "expected HOST"},
        {"a:0", "expected HOST"},
        {"a:04840", "expected HOST"},
        {"a:65536", "expected HOST"},
        {"a:4840x", "expected HOST"},
        {"[::1", "expected HOST"},
        {"[::1]4840", "expected HOST"},
        {"[plc]", "expected HOST"},
        {"fe80::1%", "expected HOST"},
        {std::string(254, 'a'), "expected HOST"},
        {std::string{"a\0b", 3}, "expected HOST"},
        {"opc.tcp://", "expected HOST"},
        {"opc.tcp:///UA", "expected HOST"},
        {"opc.tcp://plc/" + std::string(4097, 'a'), "expected HOST"},
        {"opc.tcp://plc/a\nb", "expected HOST"},
        {"opc.tcp://user:word@plc", "a user is no part"},
        {"opc.https://plc", "opc.https://: servers are reached by opc.tcp:// only"},
        {"Opc.WSS://plc", "opc.wss://: "},
        {"http://plc:9840", "http://: "},
        {"gopher://plc", "another scheme: "},
    };
    for (const auto& [text, problem] : rows) {
        const parsed_server parsed = parse_server(text);
        EXPECT_FALSE(parsed.server) << text;
        EXPECT_THAT(parsed.problem, HasSubstr(problem)) << text;
    }
}

TEST(server_address, replaces_what_options_leave_open_and_contradicts_none) {
    struct row {
        const char* host;
        std::uint16_t port; // 0: not given
        const char* path;
        const char* result; // address and path, or the problem
    };
    const row rows[] = {
        {"plc", 0, "", "plc:4840 "},
        {"plc", 4841, "UA", "plc:4841 UA"},
        {"plc:4841", 0, "UA", "plc:4841 UA"},
        {"[::1]:4841", 4841, "", "[::1]:4841 "},
        {"opc.tcp://plc:4841/UA", 0, "/UA", "plc:4841 UA"},
        {"opc.tcp://plc/UA", 4842, "", "plc:4842 UA"},
        {"plc:4841", 4840, "", "--host plc:4841 and --port 4840 differ"},
        {"opc.tcp://plc/UA", 0, "UB", "--host opc.tcp://plc/UA and --path UB differ"},
        {"opc.https://plc", 0, "", "--host opc.https://plc: opc.https://: "},
    };
    for (const row& each : rows) {
        connection_arguments connection;
        connection.host = each.host;
        connection.port = each.port == 0 ? connection.port : each.port;
        connection.path = each.path;
        std::string result;
        try {
            take_host_apart(connection, each.port != 0);
            result = address_of(connection) + " " + connection.path;
        } catch (const probe_error& error) {
            result = error.what();
        }
        EXPECT_THAT(result, HasSubstr(each.result));
    }
}

} // namespace
} // namespace tarvik::monitoring_modules::probe
