// Compound text by the X Consortium's standard: the left half of the bytes (0x21-0x7E) and the right
// half (0xA0-0xFF) each show the character set last designated for them, ASCII and the right half
// of Latin-1 at the start. The character sets themselves are read through iconv, by the encoding
// that holds them: a 96-character set is its ISO 8859 part; a two-byte set is EUC with the high
// bits set. Text is read in runs of one set, one conversion per run.

#include "platform/linux/x_text.hpp"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <optional>

namespace platform::x11 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What a designation names: how many bytes a character takes, and how to read it.
struct CharacterSet {
    enum class Kind { ascii, jis_roman, jis_katakana, iconv, unknown } kind = Kind::ascii;
    int width = 1;           // bytes per character
    std::string encoding;    // for iconv
    std::string prefix;      // put before each character for iconv (EUC's single shift, say)
    bool high_bits = false;  // the bytes are given to iconv with their high bit set
};

CharacterSet ascii() { return {}; }

CharacterSet unknown(int width) {
    CharacterSet set;
    set.kind = CharacterSet::Kind::unknown;
    set.width = width;
    return set;
}

CharacterSet converted(std::string encoding, int width, bool high_bits, std::string prefix = {}) {
    CharacterSet set;
    set.kind = CharacterSet::Kind::iconv;
    set.encoding = std::move(encoding);
    set.width = width;
    set.high_bits = high_bits;
    set.prefix = std::move(prefix);
    return set;
}

// A set of 96 characters, by the final byte of its designation: the right half of an ISO 8859 part.
CharacterSet set_of_96(char final) {
    static const std::map<char, const char*> parts = {
        {'A', "ISO-8859-1"},  {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},  {'F', "ISO-8859-7"},
        {'G', "ISO-8859-6"},  {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},  {'M', "ISO-8859-9"},  {'T', "TIS-620"},
        {'V', "ISO-8859-10"}, {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"}, {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
    };
    auto it = parts.find(final);
    return it == parts.end() ? unknown(1) : converted(it->second, 1, true);
}

// A set of 94 characters: ASCII, or the two halves of JIS X 0201.
CharacterSet set_of_94(char final) {
    CharacterSet set;
    if (final == 'B') return ascii();
    if (final == 'J') {
        set.kind = CharacterSet::Kind::jis_roman;
        return set;
    }
    if (final == 'I') {
        set.kind = CharacterSet::Kind::jis_katakana;
        return set;
    }
    return unknown(1);
}

// A set of 94 x 94 characters, two bytes each: GB 2312, JIS X 0208, KS C 5601, JIS X 0212.
CharacterSet set_of_94_squared(char final) {
    switch (final) {
        case 'A':
            return converted("EUC-CN", 2, true);
        case '@':
        case 'B':
            return converted("EUC-JP", 2, true);
        case 'C':
            return converted("EUC-KR", 2, true);
        case 'D':
            return converted("EUC-JP", 2, true, "\x8F");
        default:
            return unknown(2);
    }
}

// The iconv encoding of an extended segment's name ("iso8859-15", "big5-0", "koi8-r").
std::string encoding_of_name(std::string_view name) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower.starts_with("iso10646")) return "UTF-8";
    if (lower.ends_with("-0")) lower.resize(lower.size() - 2);
    return lower;
}

// Converters by encoding, made once per thread.
iconv_t converter(const std::string& encoding) {
    thread_local std::map<std::string, iconv_t> converters;
    auto it = converters.find(encoding);
    if (it == converters.end()) it = converters.emplace(encoding, iconv_open("UTF-8", encoding.c_str())).first;
    return it->second;
}

// Appends `bytes` in `encoding` as UTF-8; what cannot be read becomes U+FFFD, `width` bytes at a
// time.
void append_converted(std::string& out, const std::string& encoding, std::string_view bytes, int width) {
    iconv_t cd = converter(encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (std::size_t i = 0; i < bytes.size(); i += static_cast<std::size_t>(width)) out.append(kReplacement);
        return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string input(bytes);
    char* in = input.data();
    std::size_t in_left = input.size();
    char buffer[256];
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &in_left, &to, &to_left);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // An unreadable or cut-off character: skip it.
        out.append(kReplacement);
        const std::size_t skip = std::min<std::size_t>(in_left, static_cast<std::size_t>(width));
        in += skip;
        in_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

    std::string run() {
        while (at_ < bytes_.size()) {
            const auto byte = static_cast<unsigned char>(bytes_[at_]);
            if (byte == 0x1B) {
                escape();
            } else if (byte == 0x9B) {
                control_sequence();
            } else if (byte == '\t' || byte == '\n' || byte == ' ') {
                flush();
                out_.push_back(static_cast<char>(byte));
                ++at_;
            } else if ((byte >= 0x21 && byte <= 0x7E) || byte >= 0xA0) {
                character(byte >= 0xA0 ? right_ : left_);
            } else {
                ++at_;  // other control characters have no place in a text
            }
        }
        flush();
        return std::move(out_);
    }

private:
    // ESC, intermediate bytes (0x20-0x2F), a final byte.
    void escape() {
        std::size_t end = at_ + 1;
        while (end < bytes_.size() && bytes_[end] >= 0x20 && bytes_[end] <= 0x2F) ++end;
        if (end >= bytes_.size()) {
            at_ = bytes_.size();
            return;
        }
        const std::string_view middle = bytes_.substr(at_ + 1, end - at_ - 1);
        const char final = bytes_[end];
        at_ = end + 1;
        if (middle == "%" && final == 'G') return utf8_segment();
        if (middle == "%/" && final >= '0' && final <= '4') return extended_segment(final);
        flush();
        if (middle == "(")
            left_ = set_of_94(final);
        else if (middle == ")")
            right_ = set_of_94(final);
        else if (middle == "-")
            right_ = set_of_96(final);
        else if (middle == "$(" || (middle == "$" && final >= '@' && final <= 'B'))
            left_ = set_of_94_squared(final);
        else if (middle == "$)")
            right_ = set_of_94_squared(final);
        // Anything else (a direction or a version mark) changes no character set.
    }

    // CSI, parameters (0x30-0x3F), intermediates (0x20-0x2F), a final byte: the direction of the
    // text, which a title does not keep.
    void control_sequence() {
        ++at_;
        while (at_ < bytes_.size() && bytes_[at_] >= 0x20 && bytes_[at_] <= 0x3F) ++at_;
        if (at_ < bytes_.size()) ++at_;
    }

    // ESC % G, UTF-8 up to ESC % @.
    void utf8_segment() {
        flush();
        std::size_t end = bytes_.find("\x1b%@", at_);
        if (end == std::string_view::npos) end = bytes_.size();
        append_utf8(bytes_.substr(at_, end - at_));
        at_ = std::min(bytes_.size(), end + 3);
    }

    // ESC % / F M L, then M L bytes: an encoding's name, STX, and text in that encoding.
    void extended_segment(char final) {
        flush();
        if (at_ + 2 > bytes_.size()) {
            at_ = bytes_.size();
            return;
        }
        const std::size_t length = (static_cast<unsigned char>(bytes_[at_]) & 0x7F) * 128u +
                                   (static_cast<unsigned char>(bytes_[at_ + 1]) & 0x7F);
        at_ += 2;
        const std::string_view segment = bytes_.substr(at_, length);
        at_ = std::min(bytes_.size(), at_ + length);
        const std::size_t stx = segment.find('\x02');
        if (stx == std::string_view::npos) return;
        const std::string encoding = encoding_of_name(segment.substr(0, stx));
        const std::string_view text = segment.substr(stx + 1);
        if (encoding == "UTF-8")
            append_utf8(text);
        else
            append_converted(out_, encoding, text, final == '0' ? 1 : final - '0');
    }

    void append_utf8(std::string_view text) { append_converted(out_, "UTF-8", text, 1); }

    // One character of the set its half shows, into the run of that set.
    void character(const CharacterSet& set) {
        const std::size_t width = static_cast<std::size_t>(set.width);
        const std::string_view bytes = bytes_.substr(at_, width);
        if (bytes.size() < width) {
            at_ = bytes_.size();
            return;
        }
        // Every byte of a character lies in the half its first byte does.
        const bool right = static_cast<unsigned char>(bytes[0]) >= 0x80;
        for (char b : bytes.substr(1)) {
            const auto low = static_cast<unsigned char>(b) & 0x7F;
            if ((static_cast<unsigned char>(b) >= 0x80) != right || low < 0x21 || low > 0x7E) {
                flush();
                out_.append(kReplacement);
                ++at_;
                return;
            }
        }
        at_ += width;
        switch (set.kind) {
            case CharacterSet::Kind::ascii:
                flush();
                out_.push_back(static_cast<char>(bytes[0] & 0x7F));
                return;
            case CharacterSet::Kind::jis_roman: {
                flush();
                const char c = static_cast<char>(bytes[0] & 0x7F);
                out_.append(c == 0x5C ? "\xC2\xA5" : c == 0x7E ? "\xE2\x80\xBE" : std::string(1, c));
                return;
            }
            case CharacterSet::Kind::jis_katakana: {
                flush();
                const unsigned offset = (static_cast<unsigned char>(bytes[0]) & 0x7F) - 0x21;
                if (offset > 0x3E) {
                    out_.append(kReplacement);
                    return;
                }
                const char32_t c = 0xFF61 + offset;  // the half-width katakana block
                out_.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out_.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                return;
            }
            case CharacterSet::Kind::unknown:
                flush();
                out_.append(kReplacement);
                return;
            case CharacterSet::Kind::iconv:
                break;
        }
        if (run_set_ && (run_set_->encoding != set.encoding || run_set_->prefix != set.prefix)) flush();
        run_set_ = set;
        run_ += set.prefix;
        for (char b : bytes) run_.push_back(static_cast<char>(set.high_bits ? (b | 0x80) : b));
    }

    void flush() {
        if (!run_set_) return;
        append_converted(out_, run_set_->encoding, run_, static_cast<int>(run_set_->prefix.size()) + run_set_->width);
        run_.clear();
        run_set_.reset();
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    CharacterSet left_ = ascii();
    CharacterSet right_ = set_of_96('A');
    std::optional<CharacterSet> run_set_;
    std::string run_;
    std::string out_;
};

}  // namespace

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string compound_text_to_utf8(std::string_view bytes) { return Decoder(bytes).run(); }

}  // namespace platform::x11
