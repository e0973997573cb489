// The decoding service: what the main thread gets for the bytes it loaded, when a worker's
// decode is used and when not, the order of a command's decodes, and the memory budget.
#include "thumbnail/DecodeService.h"

#include "pictures/JpegDecode.h"
#include "pictures/PictureMemory.h"
#include "platform/Exceptions.h"
#include "tests/PictureFixtures.h"
#include "thumbnail/StretchBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testkit::Bytes;
using testkit::ExpectThrows;
using testkit::ReadBytes;
using testkit::TemporaryFolder;
using testkit::WriteBytes;

Bytes Jpeg(int width, int height, unsigned seed, const std::string& options = "-quality 90") {
    return testkit::Cjpeg(testkit::TestImage(width, height, 3, seed), options);
}

testkit::RgbImage Decoded(const Bytes& bytes) {
    TBitmap bitmap;
    DecodeJpeg(bytes, {}, bitmap);
    return testkit::RgbOf(bitmap);
}

// The decodes that ran to their end (a picture or a failure), in the order they ended, each with
// its road.
class DecodeLog {
public:
    std::function<void(const std::string&, DecodeRoad)> Recorder() {
        return [this](const std::string& path, DecodeRoad road) {
            std::lock_guard lock(mutex_);
            done_.push_back(path);
            roads_.push_back(road);
            changed_.notify_all();
        };
    }
    // False when fewer than `count` decodes were done within ten seconds.
    bool WaitForCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return done_.size() >= count; });
    }
    std::vector<std::string> Done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    std::vector<DecodeRoad> Roads() {
        std::lock_guard lock(mutex_);
        return roads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> done_;
    std::vector<DecodeRoad> roads_;
};

class DecodeServiceTest : public testing::Test {
protected:
    // Writes the files as 0.jpg, 1.jpg, ... and returns their paths.
    std::vector<std::string> WriteFiles(const std::vector<Bytes>& contents) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            paths.push_back(folder_.File(std::to_string(i) + ".jpg"));
            WriteBytes(paths.back(), contents[i]);
        }
        return paths;
    }

    DecodeServiceOptions Options(int workers = 2) {
        DecodeServiceOptions options;
        options.workers = workers;
        options.decoded = log_.Recorder();
        options.memory = &memory_;
        return options;
    }

    static DecodedPicture Ask(DecodeService& service, const std::string& path, const Bytes& bytes,
                              int width = 0, JpegDecodeOptions options = {}) {
        return service.Decode(path, bytes, options, width, [] {});
    }

    // Asks for every file in order, as a command's main thread does, expecting DecodeJpeg's pixels
    // of each; `afterEach` runs after every answer.
    static void ExpectEachInOrder(
        DecodeService& service, const std::vector<std::string>& paths,
        const std::vector<Bytes>& files, const std::function<void()>& afterEach = [] {}) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(testkit::RgbOf(*Ask(service, paths[i], files[i]).pixels).pixels,
                      Decoded(files[i]).pixels)
                << i;
            afterEach();
        }
    }

    TemporaryFolder folder_;
    DecodeLog log_;
    PictureMemory memory_{PictureMemory::Options{}};
};

// Whatever decodes them (a worker ahead, the workers at once, the main thread alone), the main
// thread gets DecodeJpeg's pixels of the bytes it gives and StretchBitmap's thumbnail of them.
TEST_F(DecodeServiceTest, GivesThePixelsAndThumbnailOfTheBytesAskedFor) {
    const std::vector<Bytes> files{Jpeg(64, 48, 1), Jpeg(80, 60, 2, "-progressive"),
                                   Jpeg(640, 1200, 3, "-sample 2x2 -restart 3")};
    const std::vector<std::string> paths = WriteFiles(files);
    for (const int workers : {0, 1, 2, 3}) {
        for (const bool prepared : {false, true}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, prepared " << prepared);
            DecodeService service({}, Options(workers));
            if (prepared)
                service.Prepare(paths, 30, PreparePlan::Command);
            for (std::size_t i = 0; i < files.size(); ++i) {
                const DecodedPicture picture = Ask(service, paths[i], files[i], 30);
                EXPECT_EQ(testkit::RgbOf(*picture.pixels).pixels, Decoded(files[i]).pixels);
                ASSERT_TRUE(picture.thumbnail);
                TBitmap expected;
                expected.SetSize(picture.thumbnail->Width(), picture.thumbnail->Height());
                StretchBitmap(expected, *picture.pixels);
                EXPECT_EQ(testkit::RgbOf(*picture.thumbnail).pixels,
                          testkit::RgbOf(expected).pixels);
            }
            EXPECT_EQ(memory_.Reserved(), 0u) << "a command's pictures go once taken";
        }
    }
}

// A decode ahead is used only for the very bytes and options it was made from: a file changed
// since is decoded again from what the main thread loaded.
TEST_F(DecodeServiceTest, UsesADecodeAheadOnlyForItsVeryBytesAndOptions) {
    const Bytes before = Jpeg(64, 48, 1);
    const Bytes after = Jpeg(64, 48, 2);
    const std::vector<std::string> paths = WriteFiles({before});
    DecodeService service({}, Options());
    service.Prepare(paths, 0, PreparePlan::Neighbours);
    ASSERT_TRUE(log_.WaitForCount(1));
    WriteBytes(paths[0], after);
    EXPECT_EQ(testkit::RgbOf(*Ask(service, paths[0], after).pixels).pixels, Decoded(after).pixels);
    JpegDecodeOptions grey;
    grey.grayscale = true;
    TBitmap expectedGrey;
    DecodeJpeg(after, grey, expectedGrey);
    EXPECT_EQ(testkit::RgbOf(*Ask(service, paths[0], after, 0, grey).pixels).pixels,
              testkit::RgbOf(expectedGrey).pixels);
}

// While the user browses, a picture taken stays for the way back as long as it is named, and
// costs no second decode.
TEST_F(DecodeServiceTest, KeepsATakenNeighbourWhileItIsNamed) {
    const std::vector<Bytes> files{Jpeg(64, 48, 1), Jpeg(64, 48, 2)};
    const std::vector<std::string> paths = WriteFiles(files);
    DecodeService service({}, Options());
    service.Prepare({paths[0]}, 0, PreparePlan::Neighbours);
    ASSERT_TRUE(log_.WaitForCount(1));
    Ask(service, paths[0], files[0]);
    service.Prepare({paths[1], paths[0]}, 0, PreparePlan::Neighbours);
    ASSERT_TRUE(log_.WaitForCount(2));
    EXPECT_EQ(log_.Done(), (std::vector<std::string>{paths[0], paths[1]}))
        << "the taken picture is not decoded again";
    EXPECT_GT(memory_.Reserved(), 0u);
    service.Prepare({}, 0, PreparePlan::Neighbours);
    service.WaitUntilIdle();
    EXPECT_EQ(memory_.Reserved(), 0u);
}

// Moving through a hundred entries in a row never queues a hundred decodes: what is no longer
// named is dropped, or abandoned while it decodes, so that what is held stays that of the named
// file and of the decodes in flight, at most one for each worker.
TEST_F(DecodeServiceTest, DropsWhatIsNoLongerNamed) {
    std::vector<Bytes> files;
    for (unsigned i = 0; i < 100; ++i)
        files.push_back(Jpeg(320, 240, i));
    const std::vector<std::string> paths = WriteFiles(files);
    DecodeService service({}, Options());
    std::uint64_t most = 0;
    for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
        service.Prepare({paths[i + 1]}, 0, PreparePlan::Neighbours);
        most = std::max(most, memory_.Reserved());
    }
    // What one such file may take, its thumbnail's allowance included, counted generously.
    const std::uint64_t onePicture = files[0].size() + 320 * 240 * 4 + KeptThumbnailBytes;
    EXPECT_LE(most, 3 * onePicture);
    EXPECT_EQ(testkit::RgbOf(*Ask(service, paths[99], files[99]).pixels).pixels,
              Decoded(files[99]).pixels);
}

// The picture's thumbnail as the rendering draws it from the pixels.
testkit::RgbImage StretchedThumbnail(const DecodedPicture& picture) {
    TBitmap expected;
    expected.SetSize(picture.thumbnail->Width(), picture.thumbnail->Height());
    StretchBitmap(expected, *picture.pixels);
    return testkit::RgbOf(expected);
}

struct RoadCase {
    const char* name;
    int workers;
    PreparePlan plan;
    bool prepared;
    DecodeRoad road;
    int orientation = 1; // the file's EXIF orientation
};

void PrintTo(const RoadCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeRoadTest : public DecodeServiceTest, public testing::WithParamInterface<RoadCase> {};

// Whatever road a picture takes, it is decoded once: a prepared picture is never decoded again for
// the main thread, and one nobody prepared is decoded where the road says (in bands of rows on
// both workers, drawing its thumbnail band by band, while the user browses).
TEST_P(DecodeRoadTest, DecodesEachPictureOnceOnItsRoad) {
    const RoadCase& c = GetParam();
    const Bytes stored = Jpeg(600, 800, 1, "-sample 2x2");
    const Bytes file =
        c.orientation == 1
            ? stored
            : testkit::WithSegmentsAfterSoi(
                  stored, {{0xE1, 0, testkit::ExifPayload(std::uint16_t(c.orientation), true)}});
    const std::vector<std::string> paths = WriteFiles({file});
    DecodeService service({}, Options(c.workers));
    if (c.prepared) {
        service.Prepare(paths, 40, c.plan);
        service.WaitUntilIdle();
    } else {
        service.Prepare({}, 40, c.plan);
    }
    const DecodedPicture picture = Ask(service, paths[0], file, 40);
    EXPECT_EQ(testkit::RgbOf(*picture.pixels).pixels, Decoded(file).pixels);
    ASSERT_TRUE(picture.thumbnail);
    EXPECT_EQ(testkit::RgbOf(*picture.thumbnail).pixels, StretchedThumbnail(picture).pixels);
    service.WaitUntilIdle();
    EXPECT_EQ(log_.Done(), paths);
    EXPECT_EQ(log_.Roads(), std::vector<DecodeRoad>{c.road});
}

INSTANTIATE_TEST_SUITE_P(
    Roads, DecodeRoadTest,
    testing::Values(
        RoadCase{"PreparedForACommand", 2, PreparePlan::Command, true, DecodeRoad::Ahead},
        RoadCase{"PreparedBeside", 2, PreparePlan::Neighbours, true, DecodeRoad::Ahead},
        RoadCase{"UnpreparedWhileBrowsing", 2, PreparePlan::Neighbours, false, DecodeRoad::Split},
        RoadCase{"UnpreparedOnOneWorker", 1, PreparePlan::Neighbours, false, DecodeRoad::Waited},
        RoadCase{"UnpreparedInACommand", 2, PreparePlan::Command, false, DecodeRoad::Split},
        RoadCase{"UnpreparedTurnedWhileBrowsing", 2, PreparePlan::Neighbours, false,
                 DecodeRoad::Split, 6},
        RoadCase{"UnpreparedUpsideDownInACommand", 2, PreparePlan::Command, false,
                 DecodeRoad::Split, 3},
        RoadCase{"PreparedTurned", 2, PreparePlan::Command, true, DecodeRoad::Ahead, 8},
        RoadCase{"WithoutWorkers", 0, PreparePlan::Command, true, DecodeRoad::MainThread}),
    testing::PrintToStringParamName());

// A picture split into bands whose data is damaged in a later band is decoded again whole: the
// main thread gets exactly what DecodeJpeg makes of the damaged bytes, and the thumbnail of that.
TEST_F(DecodeServiceTest, ASplitPictureWithDamagedDataIsDecodedAgainWhole) {
    Bytes file = Jpeg(600, 800, 2);
    file.resize(file.size() * 3 / 4);
    const std::vector<std::string> paths = WriteFiles({file});
    DecodeService service({}, Options(2));
    service.Prepare({}, 40, PreparePlan::Neighbours);
    const DecodedPicture picture = Ask(service, paths[0], file, 40);
    EXPECT_EQ(testkit::RgbOf(*picture.pixels).pixels, Decoded(file).pixels);
    ASSERT_TRUE(picture.thumbnail);
    EXPECT_EQ(testkit::RgbOf(*picture.thumbnail).pixels, StretchedThumbnail(picture).pixels);
    EXPECT_EQ(log_.Roads(), std::vector<DecodeRoad>{DecodeRoad::Split});
}

// While the main thread waits for a decode, the window is given its turns to paint; and when a
// turn fails (the window closes, say), the decode leaves nothing behind.
TEST_F(DecodeServiceTest, LetsTheWindowPaintWhileItWaitsAndLeavesNothingWhenThatFails) {
    const std::vector<Bytes> files{Jpeg(1600, 1200, 3, "-progressive"),
                                   Jpeg(1600, 1200, 4, "-progressive")};
    const std::vector<std::string> paths = WriteFiles(files);
    DecodeServiceOptions options = Options(1);
    options.firstPaintAfter = std::chrono::milliseconds(0);
    options.paintEvery = std::chrono::milliseconds(1);
    DecodeService service({}, std::move(options));
    service.Prepare({}, 0, PreparePlan::Command);
    int paints = 0;
    service.Decode(paths[0], files[0], {}, 0, [&paints] { ++paints; });
    EXPECT_GT(paints, 0);

    struct Closed {};
    EXPECT_THROW(service.Decode(paths[1], files[1], {}, 0, [] { throw Closed(); }), Closed);
    service.WaitUntilIdle();
    EXPECT_EQ(memory_.Reserved(), 0u);
    EXPECT_EQ(testkit::RgbOf(*Ask(service, paths[1], files[1]).pixels).pixels,
              Decoded(files[1]).pixels);
}

// A decode ahead that is no longer named stops at its next band of rows or scan, instead of
// running to its end for nothing.
TEST_F(DecodeServiceTest, AbandonsADecodeThatIsNoLongerNamed) {
    const Bytes file = Jpeg(3000, 2000, 4, "-progressive");
    const std::vector<std::string> paths = WriteFiles({file});
    DecodeService service({}, Options(1));
    service.Prepare(paths, 0, PreparePlan::Neighbours);
    // A worker reserves the decode's memory as it starts it.
    const auto start = std::chrono::steady_clock::now();
    while (memory_.Reserved() == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::yield();
    service.Prepare({}, 0, PreparePlan::Neighbours);
    service.WaitUntilIdle();
    EXPECT_TRUE(log_.Done().empty());
    EXPECT_EQ(memory_.Reserved(), 0u);
}

// Pictures decoded ahead go once the program has been idle a while, their memory with them.
TEST_F(DecodeServiceTest, LetsDecodedPicturesGoOnceIdle) {
    const std::vector<Bytes> files{Jpeg(64, 48, 1)};
    const std::vector<std::string> paths = WriteFiles(files);
    DecodeServiceOptions options = Options(1);
    options.keepWhileIdle = std::chrono::milliseconds(50);
    DecodeService service({}, std::move(options));
    service.Prepare(paths, 0, PreparePlan::Neighbours);
    ASSERT_TRUE(log_.WaitForCount(1));
    const auto start = std::chrono::steady_clock::now();
    while (memory_.Reserved() > 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(memory_.Reserved(), 0u);
    Ask(service, paths[0], files[0]);
    EXPECT_EQ(log_.Done().size(), 2u) << "decoded again once forgotten";
}

struct FailingFile {
    const char* name;
    std::function<Bytes()> make;
};

void PrintTo(const FailingFile& file, std::ostream* out) {
    *out << file.name;
}

class DecodeServiceFailureTest : public DecodeServiceTest,
                                 public testing::WithParamInterface<FailingFile> {};

// A file that fails ahead fails for the main thread with DecodeJpeg's own failure, and the files
// after it are still decoded ahead.
TEST_P(DecodeServiceFailureTest, RaisesDecodeJpegsFailureForTheMainThread) {
    const Bytes bad = GetParam().make();
    const Bytes good = Jpeg(48, 32, 2);
    const std::vector<std::string> paths = WriteFiles({bad, good});
    std::string expected;
    try {
        TBitmap bitmap;
        DecodeJpeg(bad, {}, bitmap);
        FAIL() << "the file decodes";
    } catch (const Exception& failure) {
        expected = failure.Message();
    }
    for (const int workers : {0, 2}) {
        DecodeService service({}, Options(workers));
        service.Prepare(paths, 20, PreparePlan::Command);
        ExpectThrows<Exception>([&] { Ask(service, paths[0], bad, 20); }, expected);
        EXPECT_EQ(testkit::RgbOf(*Ask(service, paths[1], good, 20).pixels).pixels,
                  Decoded(good).pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeServiceFailureTest,
                         testing::Values(FailingFile{"Empty", [] { return Bytes{}; }},
                                         FailingFile{"NotAJpeg",
                                                     [] {
                                                         return Bytes{'B', 'M', 0, 0};
                                                     }},
                                         FailingFile{"ClaimsTooManyPixels",
                                                     [] {
                                                         return testkit::WithClaimedSize(
                                                             Jpeg(16, 16, 1), 30000, 30000);
                                                     }}),
                         [](const auto& row) { return std::string(row.param.name); });

// A file that cannot fit in the budget even alone is left to the main thread, and what is held
// ahead never passes the budget.
TEST_F(DecodeServiceTest, HoldsAheadWithinItsBudget) {
    const std::vector<Bytes> files{Jpeg(400, 300, 1), Jpeg(2000, 1500, 2), Jpeg(400, 300, 3),
                                   Jpeg(400, 300, 4)};
    const std::vector<std::string> paths = WriteFiles(files);
    DecodeServiceOptions options = Options();
    // Room for a small picture with its thumbnail allowance, not for the large one.
    PictureMemory small({.budgetBytes = 6u << 20});
    options.memory = &small;
    DecodeService service({}, std::move(options));
    service.Prepare(paths, 0, PreparePlan::Command);
    ASSERT_TRUE(log_.WaitForCount(1));
    EXPECT_LE(small.Reserved(), 6u << 20);
    ExpectEachInOrder(service, paths, files, [&small] { EXPECT_LE(small.Reserved(), 6u << 20); });
    const std::vector<std::string> done = log_.Done();
    const std::vector<DecodeRoad> roads = log_.Roads();
    for (std::size_t i = 0; i < done.size(); ++i) {
        if (done[i] == paths[1]) {
            EXPECT_NE(roads[i], DecodeRoad::Ahead) << "the large file is left to the main thread";
        }
    }
}

// The main thread takes a command's pictures one after another: the workers start no file while
// two pictures each wait for it (those under way may still end), whatever the budget would hold,
// and go on as it takes them.
TEST_F(DecodeServiceTest, ACommandDecodesOnlyAFewPicturesAheadOfTheMainThread) {
    std::vector<Bytes> files;
    for (unsigned i = 0; i < 10; ++i)
        files.push_back(Jpeg(64, 48, i));
    const std::vector<std::string> paths = WriteFiles(files);
    DecodeService service({}, Options(2));
    service.Prepare(paths, 0, PreparePlan::Command);
    service.WaitUntilIdle();
    EXPECT_GE(log_.Done().size(), 4u);
    EXPECT_LE(log_.Done().size(), 5u);
    ExpectEachInOrder(service, paths, files);
}

// Pictures decoded ahead hold the budget until the main thread takes them, in its order: the file
// it waits for needs none of it, or a costly file started first and the next one CommandPick
// chooses, waiting for memory, would keep it waiting for ever.
TEST_F(DecodeServiceTest, TheFileTheMainThreadWaitsForNeedsNoBudget) {
    const std::vector<Bytes> files{Jpeg(64, 48, 1), Jpeg(1600, 1200, 2, "-progressive"),
                                   Jpeg(400, 300, 3)};
    const std::vector<std::string> paths = WriteFiles(files);
    DecodeServiceOptions options = Options();
    // Room for the costly picture, which CommandPick starts first, and for nothing beside it.
    PictureMemory small({.budgetBytes = 24u << 20});
    options.memory = &small;
    DecodeService service({}, std::move(options));
    service.Prepare(paths, 0, PreparePlan::Command);
    ASSERT_TRUE(log_.WaitForCount(1));
    ExpectEachInOrder(service, paths, files);
    const std::vector<std::string> done = log_.Done();
    const auto costly = std::ranges::find(done, paths[1]);
    ASSERT_NE(costly, done.end());
    EXPECT_EQ(log_.Roads()[std::size_t(costly - done.begin())], DecodeRoad::Ahead)
        << "the costly file went ahead, first";
}

struct PickCase {
    const char* name;
    std::vector<double> costs;
    int workers;
    std::size_t pick;
};

class CommandPickTest : public testing::TestWithParam<PickCase> {};

TEST_P(CommandPickTest, StartsTheFirstUnlessTheCostliestHoldsACoresShare) {
    EXPECT_EQ(CommandPick(GetParam().costs, GetParam().workers), GetParam().pick);
}

INSTANTIATE_TEST_SUITE_P(Queues, CommandPickTest,
                         testing::Values(PickCase{"One", {5}, 2, 0},
                                         PickCase{"Even", {1, 1, 1, 1}, 2, 0},
                                         PickCase{"CostliestUnderAShare", {1, 1, 1, 1, 3}, 2, 0},
                                         PickCase{"CostliestAtAShare", {1, 1, 1, 1, 4}, 2, 4},
                                         PickCase{"CostliestOverAShare", {1, 2, 9, 1}, 2, 2},
                                         PickCase{"OneWorkerAlwaysInOrder", {1, 9}, 1, 0},
                                         PickCase{"ThreeWorkers", {1, 1, 1, 1, 2}, 3, 4}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
