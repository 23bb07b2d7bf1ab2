// Every way into the library: what it reads, and what it refuses and how.

#include "libcertificatehelper/source/key_cost.hpp"
#include "libcertificatehelper/source/openssl_error.hpp"
#include "tests/libcertificatehelper/support.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ui.h>
#include <openssl/x509.h>

using namespace tarvik::monitoring_modules::libcertificatehelper;
using tarvik::monitoring_modules::libi18n::error_generic;

namespace {

const std::string certificate_empty = "The provided certificate is empty.";
const std::string list_empty = "The provided certificate revocation list is empty.";

/// One way into the library: what it says to empty and to unreadable input.
struct door {
    std::function<void(allocator&, byte_view)> load;
    std::string empty;
    std::string unreadable;
};

const door doors[] = {
    {[](auto& a, auto b) { std::ignore = a.create_certificate_from_pem(b); },
     certificate_empty,
     "The provided certificate is not in valid PEM format."},
    {[](auto& a, auto b) { std::ignore = a.create_certificate_from_der(b); },
     certificate_empty,
     "The provided certificate is not in a valid DER format."},
    {[](auto& a, auto b) { std::ignore = a.create_crl_from_pem(b, nullptr); },
     list_empty,
     "The provided certificate revocation list is not in a valid PEM format."},
    {[](auto& a, auto b) { std::ignore = a.create_crl_from_der(b, nullptr); },
     list_empty,
     "The provided certificate revocation list is not in a valid DER format."},
    {[](auto& a, auto b) { std::ignore = a.create_public_key(b); },
     "Missing public key.",
     "Failed to load the provided public key. "},
    {[](auto& a, auto b) { std::ignore = a.create_private_key(b, ""); },
     "Missing private key.",
     "Failed to load the provided private key. "},
};

/// The same block, said to be encrypted with a password.
std::string sealed(std::string pem) {
    const char* headers = "Proc-Type: 4,ENCRYPTED\nDEK-Info: DES-EDE3-CBC,0123456789ABCDEF\n\n";
    return pem.insert(pem.find('\n') + 1, headers);
}

TEST(hostile_input, is_refused_at_every_door_without_asking_on_the_terminal) {
    static int dialogues = 0;
    UI_METHOD* const watcher = UI_create_method("watcher"); // OpenSSL's until the process ends
    UI_method_set_opener(watcher, [](UI*) { return ++dialogues, 0; });
    UI_set_default_method(watcher);
    const auto certificate = factory::make_certificate({});
    const auto& [der, pem, kind] = certificate;
    const std::string key = factory::private_key_pem(rsa);
    const std::vector<std::string> inputs{
        " ",
        "\xFF",
        "\x30\x80",
        "\x30\x84\x7F\xFF\xFF\xFF",
        std::string(1 << 20, '\0'),
        std::string(1 << 20, '0'), // a million nested sequences
        "-----BEGIN CERTIFICATE-----",
        "-----BEGIN X509 CRL-----\n-----END X509 CRL-----\n",
        "-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n",
        pem.substr(0, pem.size() - 30),
        key.substr(0, key.size() - 30),
        std::string(der.begin(), der.end() - 1),
        sealed(pem),
        sealed(factory::make_crl({.issuer = certificate}).pem),
        factory::private_key_pem(rsa, "secret"),
    };
    // Larger than OpenSSL can count; nobody looks at bytes that are not there.
    std::vector<byte_view> views{{bytes(pem).data(), std::size_t{INT_MAX} + 1}};
    std::transform(std::begin(inputs), std::end(inputs), std::back_inserter(views), bytes);
    const auto allocator = create_openssl_allocator();
    for (const door& door : doors) {
        expect_failure<error_generic>(door.empty, [&] { door.load(*allocator, {}); });
        for (const byte_view view : views) {
            expect_failure<error_generic>(door.unreadable, [&] { door.load(*allocator, view); });
        }
    }
    EXPECT_EQ(dialogues, 0);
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
    request.extensions.emplace_back("subjectKeyIdentifier", "01AB");
    request.extensions.emplace_back("authorityKeyIdentifier", "DER:3004800201AB");
    request.extensions.emplace_back("crlDistributionPoints", "URI:http://a/1");
    const auto der = factory::make_certificate(request).der;
    const auto allocator = create_openssl_allocator();
    const auto validator = allocator->create_certificate_validator(true);
    std::size_t answered = 0;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < der.size(); ++i) {
        constexpr std::uint8_t changes[] = {0x01, 0x80, 0xFF};
        auto changed = der;
        changed[i] ^= changes[i % 3];
        try {
            const auto certificate = allocator->create_certificate_from_der(changed);
            std::ignore = validator->check_host(certificate.get(), "localhost");
            std::ignore = validator->verify(certificate.get());
            ask_everything(*certificate);
            ++answered;
        } catch (const error_generic&) {
            ++refused;
        }
        EXPECT_EQ(ERR_peek_error(), 0U) << i;
    }
    EXPECT_GT(answered, der.size() / 3); // most of it is key and signature
    EXPECT_GT(refused, der.size() / 10);
}

TEST(hostile_input, certificate_of_a_mebibyte_is_answered) {
    factory::certificate_request request;
    request.alternative_names.assign(
        30'000, {factory::name_kind::uri, "urn:plant:pump:with:a:long:name"}
    );
    const auto certificate = make(request);
    ASSERT_GT(certificate->to_der().size(), 900'000U);
    EXPECT_EQ(certificate->get_application_uris().size(), 30'000U);
    ask_everything(*certificate);
}

TEST(certificate_from_pem, is_read_from_the_first_pem_block_and_keeps_its_allocator) {
    const auto made = factory::make_certificate({});
    auto allocator = create_openssl_allocator();
    const std::weak_ptr watched = allocator;
    auto certificate = allocator->create_certificate_from_pem(
        bytes("Bag Attributes\r\n" + made.pem + factory::make_certificate({}).pem)
    );
    allocator.reset();
    EXPECT_EQ(certificate->to_der(), made.der);
    const auto key = certificate->get_public_key();
    certificate.reset();
    EXPECT_FALSE(watched.expired());
    EXPECT_FALSE(key->to_der().empty());
}

byte_vector der_of(const std::string& pem, const std::string& password) {
    return create_openssl_allocator()->create_private_key(bytes(pem), password)->to_der();
}

TEST(private_key, round_trips_with_and_without_password) {
    const std::string long_password(500, 'x');
    const std::tuple<factory::key_kind, std::string, std::string> rows[] = {
        {rsa, "", ""},
        {ec, "", "not needed"},
        {ed25519, "p\xE4ss", "p\xE4ss"},
        {ec, "secret", std::string{"secret\0more", 11}},
        {ec, long_password, long_password},
    };
    for (const auto& [kind, made_with, read_with] : rows) {
        const std::string pem = factory::private_key_pem(kind, made_with);
        EXPECT_EQ(der_of(pem, read_with), factory::private_key_der(kind)) << read_with;
        EXPECT_EQ(ERR_peek_error(), 0U);
    }
}

TEST(private_key, is_refused_with_the_reason) {
    const std::string sealed = factory::private_key_pem(rsa, "secret");
    const auto block = [](const std::string& base64) { // behind one that cannot be read
        return "-----BEGIN X-----\n%%%%\n-----END X-----\n-----BEGIN ENCRYPTED PRIVATE KEY-----\n" +
               base64 + "\n-----END ENCRYPTED PRIVATE KEY-----\n";
    };
    const std::string endless = "unsupported key derivation function (";
    const std::array<std::string, 3> rows[] = {
        {sealed, "wrong", ""}, // one wrong password in 256 gets past the padding
        {sealed, "", ""},
        {sealed, std::string{"\0secret", 7}, ""},
        {sealed.substr(0, sealed.size() / 2), "secret", "unsupported ("},
        {factory::make_certificate({}).pem, "", "unsupported ("},
        // A file that asks for two thousand million rounds of hashing once kept a reader busy for
        // an hour: PBKDF2, scrypt (N * r * p) and triple DES with 2^30 and more of them.
        {block("MC0wKQYJKoZIhvcNAQUNMBwwFQYJKoZIhvcNAQUMMAgEAAIEf////zADBgEABAA="), "", endless},
        {block("MDMwLwYJKoZIhvcNAQUNMCIwGwYJKwYBBAHaRwQLMA4EAAICQAACAQECAwEAADADBgEABAA="),
         "",
         endless},
        {block("MBowFgYKKoZIhvcNAQwBAzAIBAACBH////8EAA=="), "", endless},
    };
    for (const auto& row : rows) {
        expect_failure<exceptions::could_not_load_private_key>(
            "Failed to load the provided private key. " + row[2], [&] { der_of(row[0], row[1]); }
        );
    }
}

TEST(private_key, belongs_to_the_certificate_of_its_public_half) {
    const auto allocator = create_openssl_allocator();
    const auto key_of = [&](factory::key_kind kind) {
        return allocator->create_private_key(bytes(factory::private_key_pem(kind)), "");
    };
    for (const auto kind : {rsa, ec, ed25519}) {
        const auto certificate = make({.key = kind});
        EXPECT_TRUE(key_of(kind)->belongs_to(*certificate));
        EXPECT_FALSE(key_of(other_rsa)->belongs_to(*certificate));
        EXPECT_FALSE(certificate->get_public_key()->belongs_to(*certificate));
        EXPECT_EQ(ERR_peek_error(), 0U);
    }
}

using algorithm = std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)>;

/// @return a PEM block that claims to be a key, encrypted in this way
[[nodiscard]] std::string key_encrypted_by(X509_ALGOR* made) {
    const algorithm encryption{made, X509_ALGOR_free};
    const std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sealed{X509_SIG_new(), X509_SIG_free};
    X509_ALGOR* place = nullptr;
    ASN1_OCTET_STRING* content = nullptr;
    X509_SIG_getm(sealed.get(), &place, &content);
    EXPECT_EQ(X509_ALGOR_copy(place, encryption.get()), 1);
    EXPECT_EQ(ASN1_STRING_set(content, "sixteen letters.", 16), 1);
    const std::unique_ptr<BIO, decltype(&BIO_free)> to{BIO_new(BIO_s_mem()), BIO_free};
    EXPECT_EQ(PEM_write_bio_PKCS8(to.get(), sealed.get()), 1);
    char* text = nullptr;
    const long size = BIO_get_mem_data(to.get(), &text);
    return {text, static_cast<std::size_t>(size)};
}

TEST(key_cost, is_bounded_by_some_seconds) {
    std::array<unsigned char, 8> salt{};
    const auto pbkdf2 = [&](int rounds) {
        return key_encrypted_by(PKCS5_pbe2_set_iv(
            EVP_aes_256_cbc(), rounds, salt.data(), 8, nullptr, NID_hmacWithSHA256
        ));
    };
    const auto triple_des = [&](int rounds) {
        return key_encrypted_by(
            PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, rounds, salt.data(), 8)
        );
    };
    const auto scrypt = [&](std::uint64_t parallel) {
        return key_encrypted_by(PKCS5_pbe2_set_scrypt(
            EVP_aes_256_cbc(), salt.data(), 8, nullptr, 1U << 14U, 1, parallel
        ));
    };
    const std::pair<std::string, bool> rows[] = {
        {pbkdf2(5'000'000), true},
        {pbkdf2(5'000'001), false},
        {triple_des(5'000'000), true},
        {triple_des(5'000'001), false},
        {scrypt(1U << 8U), true}, // 2^22 in all
        {scrypt((1U << 8U) + 1), false},
    };
    for (const auto& [pem, affordable] : rows) {
        const byte_view bytes{reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()};
        EXPECT_EQ(has_affordable_key_derivation(bytes), affordable) << pem;
    }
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
