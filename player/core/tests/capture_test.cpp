// BMP images and the windowless capture queue with a scripted worker host.
#include "qdplay/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qdplay/net_frame.h"
#include "vistrel/bytes.h"

namespace qdplay {
namespace {

// Each row is width times bytes per pixel, rounded up to a multiple of four: 350 x 3 = 1050
// becomes 1052 and 1 x 3 = 3 becomes 4, while 350 x 4 = 1400 and 4 x 3 = 12 already fit.
TEST(Bmp, RowsArePaddedToFourBytes) {
    struct Case {
        uint32_t width, bytes, row;
    } cases[] = {{350, 3, 1052}, {350, 4, 1400}, {351, 2, 704}, {1, 3, 4}, {4, 3, 12}};
    for (const Case& c : cases) EXPECT_EQ(BmpRowSize(c.width, c.bytes), c.row) << c.width << "x" << c.bytes;
}

TEST(Bmp, HeaderAndBottomUpPaddedRows) {
    // 3 x 2 pixels at 24 bits, rows at a pitch of 16.
    std::vector<uint8_t> pixels(32, 0xEE);
    // The upper source row holds 1 to 9 and the lower one 0x81 to 0x89. Bytes 9 to 15 of each
    // pitch stay 0xEE, so a writer that copied the gap between rows would fail the comparison
    // below.
    for (int i = 0; i < 9; ++i) pixels[i] = uint8_t(i + 1), pixels[16 + i] = uint8_t(0x81 + i);
    std::vector<uint8_t> out;
    // The sink appends whatever size of piece it gets, so the checks don't depend on how the
    // writer splits its output.
    ASSERT_TRUE(WriteBmp(pixels.data(), 16, 3, 2, 3, [&](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return true;
    }));
    // Nine pixel bytes pad to 12 per row, and two rows make 24 behind the 54 bytes of headers; the
    // file size field must then read 78.
    ASSERT_EQ(out.size(), 54u + 24);
    EXPECT_EQ(out[0], 'B');
    EXPECT_EQ(out[1], 'M');
    EXPECT_EQ(vistrel::LoadU32(&out[2]), 78u);
    EXPECT_EQ(vistrel::LoadU32(&out[10]), 54u);
    EXPECT_EQ(vistrel::LoadU32(&out[14]), 40u);
    EXPECT_EQ(vistrel::LoadU32(&out[18]), 3u);
    // A positive height in a BMP means the bottom row is stored first, which the row order checked
    // below has to match.
    EXPECT_EQ(vistrel::LoadU32(&out[22]), 2u);
    EXPECT_EQ(vistrel::LoadU16(&out[26]), 1u);
    EXPECT_EQ(vistrel::LoadU16(&out[28]), 24u);
    EXPECT_EQ(vistrel::LoadU32(&out[34]), 24u);
    const std::vector<uint8_t> rows = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0, 0, 0,
                                       1,    2,    3,    4,    5,    6,    7,    8,    9,    0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 54, out.end()), rows);
    // The sink accepts the first call and refuses the second, so a refusal in mid-file must come
    // back as false.
    int calls = 0;
    EXPECT_FALSE(WriteBmp(pixels.data(), 16, 3, 2, 3, [&](const void*, size_t) { return ++calls < 2; }));
}

// Decode results scripted per round: 1 a picture, 0 no frame, -1 a failed decode.
class Worker : public CaptureWorkerHost {
public:
    void Pause() override { ++rounds; }
    bool Playing() override { return playing; }
    void HoldSound(bool hold) override { held.push_back(hold); }
    int DecodeNext() override {
        // An empty script stops the worker, otherwise Run could go on asking for pictures. A test
        // must therefore set queue before it calls Run.
        if (script.empty()) {
            queue->StopWorker();
            return 0;
        }
        int r = script.front();
        script.pop_front();
        return r;
    }
    bool WritePicture(const std::string& path) override {
        if (path == unwritable) return false;
        written.push_back(path);
        return true;
    }
    void Finish() override {
        ++finished;
        // The callback is cleared before it is called, so a second Finish in the same run doesn't
        // push again.
        if (onFinish) std::exchange(onFinish, nullptr)();
    }
    void Report(bool ok, const std::string& path) override { reports.push_back((ok ? "1 " : "0 ") + path); }

    CaptureQueue* queue = nullptr;
    std::function<void()> onFinish;  // once, inside the worker's clean-up
    bool playing = true;
    std::deque<int> script;
    std::string unwritable;
    int rounds = 0, finished = 0;
    std::vector<bool> held;
    std::vector<std::string> written, reports;
};

// Thirty requests leave 25, so p0 to p4 are dropped and p5 is the oldest. Two rounds without a
// frame keep it waiting, the third writes it, and then the script ends. Neither the dropped
// requests nor those left at the end are reported.
TEST(CaptureQueue, OldestRequestsAboveTheLimitGoWithoutACallback) {
    CaptureQueue q;
    bool start = false;
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(q.Push(("p" + std::to_string(i)).c_str(), &start));
        EXPECT_EQ(start, i == 0) << "one worker";
    }
    Worker w;
    w.queue = &q;
    w.script = {0, 0, 1};
    q.Run(w);
    EXPECT_EQ(w.written, (std::vector<std::string>{"p5"}));
    EXPECT_EQ(w.reports, (std::vector<std::string>{"1 p5"}));
    EXPECT_EQ(q.Size(), 0u) << "the queue empties when the worker ends";
    EXPECT_EQ(w.finished, 1);
    EXPECT_FALSE(q.Running());
    EXPECT_EQ(w.held.back(), false);
}

TEST(CaptureQueue, MoreThanTwentyFailuresGiveUpTheOldestAndUnwritableFilesWait) {
    CaptureQueue q;
    bool start;
    q.Push("a", &start);
    q.Push("b", &start);
    q.Push("c", &start);
    Worker w;
    w.queue = &q;
    w.unwritable = "b";
    // 21 is the first count above twenty, so the last of these failures is the one that gives up
    // "a".
    for (int i = 0; i < 21; ++i) w.script.push_back(-1);
    w.script.insert(w.script.end(), {1, 1, -1, 1});
    q.Run(w);
    // 21 failures: "a" is given up; "b" cannot be written twice; a failure; "b" again.
    EXPECT_EQ(w.reports, (std::vector<std::string>{"0 a"}));
    EXPECT_TRUE(w.written.empty());
    EXPECT_EQ(q.Size(), 0u);
}

TEST(CaptureQueue, EndsWhenPlayStopsOrTheQueueIsEmptyAndTheLimitIsChecked) {
    CaptureQueue q;
    EXPECT_EQ(q.SetLimit(0), kInvalidArg);
    EXPECT_EQ(q.SetLimit(1), kOk);
    EXPECT_EQ(q.Limit(), 1);
    bool start;
    for (int i = 0; i < 3; ++i) q.Push(std::to_string(i).c_str(), &start);
    Worker w;
    w.queue = &q;
    // One picture more than there are requests, so the run can end through the empty queue and not
    // through an empty script.
    w.script = {1, 1, 1, 1};
    q.Run(w);
    EXPECT_EQ(w.written, (std::vector<std::string>{"0", "1", "2"})) << "limit 1 keeps every request";
    q.Push("x", &start);
    EXPECT_TRUE(start);
    // With play stopped, "x" is discarded unwritten: the count of written files stays at three and
    // the queue still ends empty.
    w.playing = false;
    q.Run(w);
    EXPECT_EQ(w.written.size(), 3u);
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_FALSE(q.Running());
}

// A request that arrives while the worker cleans up at its end (a caller asking for the next
// picture from the report of the last one): no second worker shares the decoder, and the
// request is not lost.
TEST(CaptureQueue, ARequestQueuedWhileTheWorkerEndsIsServedByThatWorker) {
    CaptureQueue q;
    bool start = false;
    ASSERT_TRUE(q.Push("first", &start));
    EXPECT_TRUE(start);
    Worker w;
    w.queue = &q;
    w.script = {1, 1};
    // Starts as true so that the check after Run proves Push set it to false.
    bool secondStarts = true;
    w.onFinish = [&] { ASSERT_TRUE(q.Push("second", &secondStarts)); };
    q.Run(w);
    EXPECT_FALSE(secondStarts) << "the ending worker serves it";
    EXPECT_EQ(w.reports, (std::vector<std::string>{"1 first", "1 second"}));
    // One clean-up follows "first" and another follows "second", both inside the single Run call.
    EXPECT_EQ(w.finished, 2);
    EXPECT_FALSE(q.Running());
    ASSERT_TRUE(q.Push("third", &start));
    EXPECT_TRUE(start) << "a request after the end starts a new worker";
}

}  // namespace
}  // namespace qdplay
