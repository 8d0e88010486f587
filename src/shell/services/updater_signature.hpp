#pragma once
// minisign's key and signature files, verified with libsodium.
//
// Public key file: "untrusted comment: ...", then Base64 of "Ed" + key id (8 bytes) + Ed25519 key.
// Signature file:  "untrusted comment: ...", Base64 of algorithm + key id + signature (64 bytes),
//                  "trusted comment: " + text, Base64 of the global signature, which signs the
//                  signature followed by the trusted comment's text.
// Algorithm "ED" signs the file's BLAKE2b-512 hash, legacy "Ed" the file itself.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shell::updater {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
    KeyId id{};
    std::array<unsigned char, 32> key{};
    std::string comment;  // the untrusted comment line's text
};

// The configured key: Base64 of the whole two-line key file. Throws UpdateError.
PublicKey parse_public_key(std::string_view base64_of_file);

// A key id as minisign prints it: 16 upper-case hex digits of the id read as a little-endian number.
std::string key_id_hex(const KeyId& id);

struct Signature {
    bool prehashed = true;  // "ED"; false for legacy "Ed"
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

// Throws UpdateError for text that is not a minisign signature file.
Signature parse_signature(std::string_view text);

// The value of "name:" in a trusted comment of blank-separated "name:value" words; empty when
// absent. Throws UpdateError when the name appears twice.
std::string trusted_field(std::string_view trusted_comment, std::string_view name);

// BLAKE2b-512, fed as the file arrives.
class FileHash {
public:
    FileHash();
    void update(std::span<const unsigned char> bytes);
    std::array<unsigned char, 64> finish();

private:
    alignas(64) unsigned char state_[384];
};

// Whether the signature over the message (the file's hash for "ED", the file for "Ed") verifies.
bool verifies(const PublicKey& key, const Signature& sig, std::span<const unsigned char> message);
// Whether the global signature over signature and trusted comment verifies.
bool global_verifies(const PublicKey& key, const Signature& sig);

}  // namespace shell::updater
