// GBK record fields against iconv: a text cut to a field holds exactly the
// whole characters, as iconv encodes them one by one, that fit in size - 1.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "test_text.h"
#include "vistrel/cfg_record.h"

using namespace vistrel;

namespace {

// Encodes one character. The bytes of c are passed on as they lie in memory, which matches
// UTF-32LE on a little-endian machine. iconv lowers ol by what it writes, so size minus ol is the
// encoded length; a refused character becomes "?".
std::string IconvGbk(char32_t c) {
    iconv_t cd = iconv_open("CP936", "UTF-32LE");
    std::string in(reinterpret_cast<const char*>(&c), 4), out(8, '\0');
    char* ip = &in[0];
    char* op = &out[0];
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return r == size_t(-1) ? "?" : out;
}

TEST(CfgGbkOracle, CutsAgreeWithIconv) {
    const char32_t* texts[] = {
        U"ab\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D",
        U"\u20AC\u4E2D\u6587\u540D\u79F0x\u76D1\u63A7\u901A\u9053\u524D\u95E8\u540E\u95E8\u5927\u5385\u8F66",
        U"Camera-1 \u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341\u3002",
    };
    for (const char32_t* t : texts) {
        // Sizes 31 and 32 both end the first text after 30 bytes, because its next character needs
        // two; size 33 has room for 32.
        for (size_t size : {size_t(1), size_t(2), size_t(16), size_t(31), size_t(32), size_t(33)}) {
            std::string expected;
            for (const char32_t* p = t; *p; ++p) {
                std::string ch = IconvGbk(*p);
                // Stopping here, rather than skipping, keeps a later one-byte character from
                // filling the gap.
                if (expected.size() + ch.size() > size - 1) break;
                expected += ch;
            }
            expected.resize(size, '\0');
            std::string field(size, 'x');
            cfg::WriteGbk(&field[0], size, W(t));
            EXPECT_EQ(field, expected) << "size " << size;
        }
    }
}

}  // namespace
