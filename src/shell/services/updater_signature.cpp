#include "shell/services/updater_signature.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "common/base64.hpp"
#include "shell/services/updater_feed.hpp"

namespace shell::updater {

namespace {

static_assert(sizeof(crypto_generichash_blake2b_state) <= 384);

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The file's lines, each without its line end ("\n" or "\r\n"); a final line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::vector<unsigned char>> decode(std::string_view line, std::size_t size) {
    auto bytes = common::base64_decode(line);
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
}

}  // namespace

PublicKey parse_public_key(std::string_view base64_of_file) {
    auto file = common::base64_decode(base64_of_file);
    if (!file) throw UpdateError("the update key is not Base64");
    const std::string text(file->begin(), file->end());
    auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        throw UpdateError("the update key is not a minisign public key file");
    auto key = decode(lines[1], 2 + 8 + 32);
    if (!key || (*key)[0] != 'E' || (*key)[1] != 'd')
        throw UpdateError("the update key is not an Ed25519 minisign key");
    PublicKey out;
    std::memcpy(out.id.data(), key->data() + 2, 8);
    std::memcpy(out.key.data(), key->data() + 10, 32);
    out.comment = lines[0].substr(kUntrusted.size());
    return out;
}

std::string key_id_hex(const KeyId& id) {
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", id[7 - i]);
    return std::string(hex, 16);
}

Signature parse_signature(std::string_view text) {
    const UpdateError malformed("the update's signature is not a minisign signature");
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) throw malformed;
    auto sig = decode(lines[1], 2 + 8 + 64);
    auto global = decode(lines[3], 64);
    if (!sig || !global || (*sig)[0] != 'E' || ((*sig)[1] != 'D' && (*sig)[1] != 'd')) throw malformed;
    Signature out;
    out.prehashed = (*sig)[1] == 'D';
    std::memcpy(out.key_id.data(), sig->data() + 2, 8);
    std::memcpy(out.signature.data(), sig->data() + 10, 64);
    out.trusted_comment = lines[2].substr(kTrusted.size());
    std::memcpy(out.global_signature.data(), global->data(), 64);
    return out;
}

std::string trusted_field(std::string_view comment, std::string_view name) {
    std::optional<std::string> found;
    while (!comment.empty()) {
        auto start = comment.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        comment.remove_prefix(start);
        auto end = comment.find_first_of(" \t");
        std::string_view word = comment.substr(0, end);
        comment.remove_prefix(word.size());
        if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == ':') {
            if (found) throw UpdateError("the update's trusted comment names `" + std::string(name) + "` twice");
            found = std::string(word.substr(name.size() + 1));
        }
    }
    return found.value_or("");
}

FileHash::FileHash() {
    if (sodium_init() < 0) throw UpdateError("the signature library could not start");
    crypto_generichash_blake2b_init(reinterpret_cast<crypto_generichash_blake2b_state*>(state_), nullptr, 0, 64);
}

void FileHash::update(std::span<const unsigned char> bytes) {
    crypto_generichash_blake2b_update(reinterpret_cast<crypto_generichash_blake2b_state*>(state_), bytes.data(),
                                      bytes.size());
}

std::array<unsigned char, 64> FileHash::finish() {
    std::array<unsigned char, 64> out{};
    crypto_generichash_blake2b_final(reinterpret_cast<crypto_generichash_blake2b_state*>(state_), out.data(),
                                     out.size());
    return out;
}

bool verifies(const PublicKey& key, const Signature& sig, std::span<const unsigned char> message) {
    if (sodium_init() < 0) return false;
    return crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

bool global_verifies(const PublicKey& key, const Signature& sig) {
    if (sodium_init() < 0) return false;
    std::vector<unsigned char> message(sig.signature.begin(), sig.signature.end());
    message.insert(message.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    return crypto_sign_verify_detached(sig.global_signature.data(), message.data(), message.size(), key.key.data()) ==
           0;
}

}  // namespace shell::updater
