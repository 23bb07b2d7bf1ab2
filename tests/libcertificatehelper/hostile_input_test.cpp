#include "libcertificatehelper/source/decoding.hpp"
#include "libcertificatehelper/source/encoding.hpp"
#include "libcertificatehelper/source/openssl_error.hpp"
#include "tests/libcertificatehelper/support.hpp"

#include <climits>
#include <functional>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/ui.h>

namespace tarvik::monitoring_modules::libcertificatehelper {

namespace {

using factory::name_kind;

/// One way into the library: what it says to empty and to unreadable input.
struct door {
    const char* name;
    std::function<void(allocator&, byte_view)> load;
    std::string empty;
    std::string unreadable;
};

const door doors[] = {
    {"certificate from PEM",
     [](allocator& a, byte_view b) { std::ignore = a.create_certificate_from_pem(b); },
     "The provided certificate is empty.",
     "The provided certificate is not in valid PEM format."},
    {"certificate from DER",
     [](allocator& a, byte_view b) { std::ignore = a.create_certificate_from_der(b); },
     "The provided certificate is empty.",
     "The provided certificate is not in a valid DER format."},
    {"list from PEM",
     [](allocator& a, byte_view b) { std::ignore = a.create_crl_from_pem(b, nullptr); },
     "The provided certificate revocation list is empty.",
     "The provided certificate revocation list is not in a valid PEM format."},
    {"list from DER",
     [](allocator& a, byte_view b) { std::ignore = a.create_crl_from_der(b, nullptr); },
     "The provided certificate revocation list is empty.",
     "The provided certificate revocation list is not in a valid DER format."},
    {"public key",
     [](allocator& a, byte_view b) { std::ignore = a.create_public_key(b); },
     "Missing public key.",
     "Failed to load the provided public key. "},
    {"private key",
     [](allocator& a, byte_view b) { std::ignore = a.create_private_key(b, ""); },
     "Missing private key.",
     "Failed to load the provided private key. "},
};

TEST(hostile_input, is_refused_at_every_door) {
    const std::string pem = factory::make_certificate({}).pem;
    const std::string der = text(factory::make_certificate({}).der);
    const std::string key = factory::private_key_pem(factory::key_kind::rsa);
    const std::string inputs[] = {
        " ",
        std::string(1, '\0'),
        "\xFF",
        std::string(1 << 20, '\0'),
        std::string(1 << 20, '0'), // a million nested sequences
        "\x30\x84\x7F\xFF\xFF\xFF",
        "\x30\x80",
        "-----BEGIN CERTIFICATE-----",
        "-----BEGIN X509 CRL-----\n-----END X509 CRL-----\n",
        "-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n",
        pem.substr(0, pem.size() - 30),
        key.substr(0, key.size() - 30),
        der.substr(0, der.size() - 1),
    };
    const auto allocator = create_openssl_allocator();
    for (const door& door : doors) {
        SCOPED_TRACE(door.name);
        using base = libi18n::error_generic;
        expect_failure<base>([&] { door.load(*allocator, {}); }, door.empty);
        for (const std::string& input : inputs) {
            expect_failure<base>([&] { door.load(*allocator, bytes(input)); }, door.unreadable);
        }
        // Larger than OpenSSL can count; nobody looks at bytes that are not there.
        const byte_view huge{bytes(der).data(), std::size_t{INT_MAX} + 1};
        expect_failure<base>([&] { door.load(*allocator, huge); }, door.unreadable);
    }
}

void ask_everything(const certificate_interface& certificate) {
    std::ignore = certificate.get_common_names();
    std::ignore = certificate.get_application_uris();
    std::ignore = certificate.is_self_signed();
    std::ignore = certificate.get_thumbprint();
    std::ignore = certificate.get_public_key_length();
    std::ignore = certificate.get_days_until_expiry(factory::certificate_request::now());
    std::ignore = certificate.supports_data_encipherment();
    std::ignore = certificate.get_crl_distribution_points();
    std::ignore = certificate.verify_signature(certificate);
}

TEST(hostile_input, changed_bytes_end_in_answers_or_our_errors) {
    auto request = factory::application_request("urn:plant:pump");
    request.extensions.insert(
        request.extensions.end(),
        {{"subjectKeyIdentifier", "01AB"},
         {"authorityKeyIdentifier", "DER:3004800201AB"},
         {"crlDistributionPoints", "URI:http://a/1"}}
    );
    const auto der = factory::make_certificate(request).der;
    const auto allocator = create_openssl_allocator();
    const auto validator = allocator->create_certificate_validator(true);
    std::size_t answered = 0;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < der.size(); ++i) {
        constexpr std::uint8_t changes[] = {0x01, 0x80, 0xFF};
        auto changed = der;
        changed[i] = static_cast<std::uint8_t>(changed[i] ^ changes[i % 3]);
        try {
            const auto certificate = allocator->create_certificate_from_der(changed);
            std::ignore = validator->check_host(certificate.get(), "localhost");
            std::ignore = validator->verify(certificate.get());
            ask_everything(*certificate);
            ++answered;
        } catch (const libi18n::error_generic&) {
            ++refused;
        }
        EXPECT_EQ(ERR_peek_error(), 0U) << i;
    }
    EXPECT_GT(answered, der.size() / 3); // most of it is key and signature
    EXPECT_GT(refused, der.size() / 10);
}

TEST(hostile_input, certificate_of_a_mebibyte_is_answered) {
    factory::certificate_request request;
    for (std::size_t i = 0; i < 30'000; ++i) {
        request.alternative_names.push_back({name_kind::uri, "urn:plant:pump:with:a:long:name"});
    }
    const auto der = factory::make_certificate(request).der;
    ASSERT_GT(der.size(), 900'000U);
    const auto certificate = load(der);
    EXPECT_EQ(certificate->get_application_uris().size(), 30'000U);
    ask_everything(*certificate);
}

int dialogues = 0;

template <typename Object>
std::string encrypted_pem(
    int (*encode)(const Object*, unsigned char**), const char* name, const Object* object
) {
    const bio_ptr bio{BIO_new(BIO_s_mem())};
    const auto untyped = reinterpret_cast<i2d_of_void*>(encode);
    PEM_ASN1_write_bio(
        untyped,
        name,
        bio.get(),
        object,
        EVP_aes_128_cbc(),
        bytes("secret").data(),
        6,
        nullptr,
        nullptr
    );
    return text_of(*bio);
}

TEST(hostile_input, never_asks_for_a_password_on_the_terminal) {
    const auto certificate = factory::make_certificate({});
    const x509_ptr x509 = certificate_from_der(certificate.der);
    const x509_crl_ptr crl = crl_from_der(factory::make_crl({.issuer = certificate}).der);
    const std::string inputs[] = {
        encrypted_pem(i2d_X509, PEM_STRING_X509, x509.get()),
        encrypted_pem(i2d_X509_CRL, PEM_STRING_X509_CRL, crl.get()),
        factory::private_key_pem(factory::key_kind::rsa, "secret"),
    };
    const owner<UI_METHOD, UI_destroy_method> watcher{UI_create_method("watcher")};
    UI_method_set_opener(watcher.get(), [](UI*) { return ++dialogues, 0; });
    const UI_METHOD* before = UI_get_default_method();
    UI_set_default_method(watcher.get());
    const auto allocator = create_openssl_allocator();
    for (const door& door : doors) {
        for (const std::string& input : inputs) {
            EXPECT_THROW(door.load(*allocator, bytes(input)), libi18n::error_generic) << door.name;
        }
    }
    UI_set_default_method(before);
    EXPECT_EQ(dialogues, 0);
}

TEST(error_text, is_the_earliest_reason_with_its_code) {
    const error_scope scope;
    EXPECT_EQ(take_error_text(), "Unknown OpenSSL error (0).");
    ERR_raise(ERR_LIB_USER, 999);
    const auto code = std::to_string(ERR_peek_error());
    ERR_raise(ERR_LIB_ASN1, ASN1_R_UNKNOWN_FORMAT);
    EXPECT_EQ(take_error_text(), "Unknown OpenSSL error (" + code + ").");
    const auto next = std::to_string(ERR_peek_error());
    EXPECT_EQ(take_error_text(), "unknown format (" + next + ")");
}

} // namespace

} // namespace tarvik::monitoring_modules::libcertificatehelper
