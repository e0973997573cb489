// Prints how fast the command that writes every listed file's thumbnail runs on the main window
// (offscreen), as a ratio to the least work an exact thumbnail needs: libjpeg's full-size
// float-DCT decode of the same files, one after another on one thread (what `djpeg -dct float`
// does), timed in the same process. The machine may be shared and noisy, so only ratios taken in
// one run mean anything.
//
//   batch_benchmark [folder | --mixed | --metadata]
//
// Without a folder it makes camera-like photos (4000 x 3000 and 6000 x 4000, some progressive)
// with cjpeg; with --mixed, ten of 5120 x 2880 and 2560 x 1600 ending on the costliest one. The
// command runs on a copy of the folder's .jpg files, never on the folder itself. It prints: ms a
// file and the floor on all cores; what the cores can give to the floor's work on these files (the
// floor's decodes spread over them, each thread taking the next file, in list order and largest
// first) and the command against the better of the two; the same pinned to one core (the program
// runs itself again under one CPU); vipsthumbnail's and ImageMagick's time on the same files where
// they are installed; the command's processor time; the peak memory above idle in decoded pictures;
// browsing with Down a second apart (key to picture against the decodes) and a click on a large
// one-scan file nobody prepared (against its decode); the resident memory after repeated runs
// over 1000 small files; and what a photo's metadata adds to its decode (MeasureMetadataCosts).
#include "app/Unit1.h"
#include "pictures/ColourProfile.h"
#include "pictures/JPEGImage.h"
#include "pictures/JpegBandedDecode.h"
#include "pictures/JpegDecode.h"
#include "widgets/Application.h"

#include <malloc.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <sched.h>
#include <span>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The middle value: the higher of the two middle ones for an even count.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Shows nothing; the folder dialog answers with `folder`.
class SilentPresenter : public Presenter {
public:
    void ShowInformation(const std::string&, const std::string&) override { ++boxes; }
    void ShowError(const std::string&, const std::string&) override { ++boxes; }
    bool AskYesNo(const std::string&, const std::string&) override { return ++boxes, false; }
    std::string ChooseFolder(QWidget*, const std::string&) override { return folder; }
    int boxes = 0;
    std::string folder;
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

bool Installed(const std::string& tool) {
    return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

bool IsJpgName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".jpg";
}

std::vector<std::uint8_t> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A photo-like picture: smooth light across the frame, a few objects with sharp and soft edges,
// fine texture in some of them and sensor-like noise everywhere, written as a binary PPM.
void WritePhotoPpm(const std::string& path, int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> lightX(width), lightY(height);
    const double phaseX = unit(random) * 6, phaseY = unit(random) * 6;
    for (int x = 0; x < width; ++x)
        lightX[x] = 40 * std::sin(x * 3.0 / width + phaseX) + 12 * std::sin(x * 17.0 / width);
    for (int y = 0; y < height; ++y)
        lightY[y] = 50 * std::cos(y * 2.5 / height + phaseY) + 10 * std::sin(y * 23.0 / height);
    struct Blob {
        double cx, cy, rx, ry, soft;
        int colour[3];
        int texture;
    };
    std::vector<Blob> blobs(12);
    for (Blob& blob : blobs) {
        blob = {unit(random) * width,
                unit(random) * height,
                (0.05 + unit(random) * 0.2) * width,
                (0.05 + unit(random) * 0.2) * height,
                unit(random) < 0.5 ? 0.02 : 0.3,
                {int(unit(random) * 200), int(unit(random) * 200), int(unit(random) * 200)},
                int(unit(random) * 3)};
    }
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double rgb[3] = {90 + lightX[x] + lightY[y], 100 + lightX[x] * 0.8 + lightY[y],
                             110 + lightY[y] * 0.7 - lightX[x] * 0.3};
            for (const Blob& blob : blobs) {
                const double dx = (x - blob.cx) / blob.rx, dy = (y - blob.cy) / blob.ry;
                const double distance = dx * dx + dy * dy;
                if (distance >= 1 + blob.soft)
                    continue;
                const double cover =
                    distance <= 1 - blob.soft ? 1.0 : (1 + blob.soft - distance) / (2 * blob.soft);
                double detail = 0;
                if (blob.texture == 1)
                    detail = 18 * std::sin(x * 0.9) * std::sin(y * 0.7);
                else if (blob.texture == 2)
                    detail = ((x / 6 + y / 6) % 2) * 24 - 12;
                for (int c = 0; c < 3; ++c)
                    rgb[c] += cover * (blob.colour[c] + detail - rgb[c]);
            }
            for (int c = 0; c < 3; ++c) {
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                const double value = rgb[c] + int(noise % 9) - 4;
                row[std::size_t(x) * 3 + c] = std::uint8_t(std::clamp(value, 0.0, 255.0));
            }
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

struct PhotoSpec {
    int width, height;
    const char* cjpegOptions;
};

// Photos made once with cjpeg from WritePhotoPpm's pictures and kept in /tmp/`name` for the next
// run; the files are listed in the order of `specs`.
fs::path MadePhotos(const std::string& name, const std::vector<PhotoSpec>& specs) {
    const fs::path folder = fs::temp_directory_path() / name;
    const fs::path done = folder / "complete";
    if (fs::exists(done))
        return folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::printf("making photo-like pictures with cjpeg in %s ...\n", folder.c_str());
    std::fflush(stdout);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const std::string ppm = (folder / "photo.ppm").string();
        WritePhotoPpm(ppm, specs[i].width, specs[i].height, 17 + unsigned(i));
        const std::string jpeg = (folder / ("photo" + std::to_string(i) + ".jpg")).string();
        if (std::system(("cjpeg " + std::string(specs[i].cjpegOptions) + " -outfile " +
                         Quoted(jpeg) + " " + Quoted(ppm))
                            .c_str()) != 0) {
            std::fprintf(stderr, "cjpeg failed; is libjpeg-turbo-progs installed?\n");
            std::exit(1);
        }
        fs::remove(ppm);
    }
    std::ofstream(done) << "made\n";
    return folder;
}

// The default folder: four photos of 4000 x 3000 and four of 6000 x 4000, half of them
// progressive, some with the chroma sampling of cameras (2 x 1).
fs::path CameraPhotos() {
    std::vector<PhotoSpec> specs;
    for (int i = 0; i < 8; ++i) {
        const bool large = i % 2 == 1;
        static const char* const options[] = {"-quality 92", "-progressive -quality 92",
                                              "-sample 2x1 -quality 92",
                                              "-progressive -sample 2x1 -quality 92"};
        specs.push_back({large ? 6000 : 4000, large ? 4000 : 3000, options[i / 2]});
    }
    return MadePhotos("corvantis-camera-photos", specs);
}

// With --mixed: five screen-sized pictures of 5120 x 2880 and five of 2560 x 1600, three of them
// progressive, the largest progressive one last, so that a command ends on its costliest file.
fs::path MixedPhotos() {
    const char* const baseline = "-quality 92";
    const char* const progressive = "-progressive -quality 95";
    return MadePhotos("corvantis-mixed-photos", {{5120, 2880, baseline},
                                                 {2560, 1600, baseline},
                                                 {5120, 2880, baseline},
                                                 {2560, 1600, progressive},
                                                 {5120, 2880, baseline},
                                                 {2560, 1600, baseline},
                                                 {5120, 2880, baseline},
                                                 {2560, 1600, progressive},
                                                 {2560, 1600, baseline},
                                                 {5120, 2880, progressive}});
}

// A copy of the folder's .jpg files, so that the thumbnails never land among the user's files.
void CopyJpegFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file() && IsJpgName(entry.path()))
            fs::copy_file(entry.path(), to / entry.path().filename());
}

std::vector<fs::path> JpegFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && IsJpgName(entry.path()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct FloorErrors {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

void FloorErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<FloorErrors*>(info->err)->resume, 1);
}

// Processor time of every thread of this process so far, user and system.
double CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Processor time the kernel spent for this process so far: on these machines mostly zeroing the
// fresh pages it faults in, which a virtual machine that hands freed memory back to its host pays
// again after every pause of a few seconds.
double KernelMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

// Lets the program stand idle for `seconds`, as a user looking at a result does, its events
// handled.
void Pause(double seconds) {
    // An event loop that sleeps until its timer ends it: waiting by handling events over and over
    // would keep a processor busy.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Pages the system had to fault in for this process so far.
long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct Floor {
    double milliseconds = 0;
    std::vector<double> fileMilliseconds; // in the order of the files
    long pageFaults = 0;
    std::uint64_t largestPicture = 0; // bytes of the largest decoded picture, 3 bytes a pixel
};

// Decodes one file in full as `djpeg -dct float` does, into one reused row buffer; false when
// libjpeg fails on it.
bool DecodeForTheFloor(const std::vector<std::uint8_t>& bytes, std::vector<JSAMPLE>& rows,
                       std::uint64_t& pictureBytes) {
    jpeg_decompress_struct info{};
    FloorErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = FloorErrorExit;
    errors.manager.emit_message = [](j_common_ptr, int) {};
    if (setjmp(errors.resume) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = std::size_t(info.output_width) * info.output_components;
    rows.resize(rowBytes * info.rec_outbuf_height);
    std::vector<JSAMPROW> pointers(info.rec_outbuf_height);
    for (int i = 0; i < info.rec_outbuf_height; ++i)
        pointers[i] = rows.data() + rowBytes * i;
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, pointers.data(), info.rec_outbuf_height);
    pictureBytes = std::uint64_t{info.output_width} * info.output_height * 3;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::vector<std::vector<std::uint8_t>> ReadAll(const std::vector<fs::path>& files) {
    std::vector<std::vector<std::uint8_t>> contents;
    for (const fs::path& file : files)
        contents.push_back(ReadWhole(file));
    return contents;
}

Floor MeasureFloor(const std::vector<fs::path>& files) {
    const std::vector<std::vector<std::uint8_t>> contents = ReadAll(files);
    Floor floor;
    std::vector<JSAMPLE> rows;
    const long faults = PageFaults();
    const auto start = Clock::now();
    for (const auto& bytes : contents) {
        std::uint64_t pictureBytes = 0;
        const auto fileStart = Clock::now();
        if (DecodeForTheFloor(bytes, rows, pictureBytes))
            floor.largestPicture = std::max(floor.largestPicture, pictureBytes);
        floor.fileMilliseconds.push_back(MillisecondsSince(fileStart));
    }
    floor.milliseconds = MillisecondsSince(start);
    floor.pageFaults = PageFaults() - faults;
    return floor;
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
std::uint64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Starts the peak of resident memory afresh from what is resident now.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The floor's decodes on every core, each thread taking the next file that no thread has taken,
// in `order` (indexes into `files`): what the cores of this machine give to the floor's work alone.
double MeasureSpreadFloor(const std::vector<fs::path>& files,
                          const std::vector<std::size_t>& order) {
    const std::vector<std::vector<std::uint8_t>> contents = ReadAll(files);
    std::atomic<std::size_t> next{0};
    const auto decodeTheRest = [&] {
        std::vector<JSAMPLE> rows;
        std::uint64_t pictureBytes = 0;
        for (std::size_t k = next++; k < order.size(); k = next++)
            DecodeForTheFloor(contents[order[k]], rows, pictureBytes);
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto start = Clock::now();
    {
        std::vector<std::jthread> others;
        for (unsigned core = 1; core < cores; ++core)
            others.emplace_back(decodeTheRest);
        decodeTheRest();
    }
    return MillisecondsSince(start);
}

struct CommandRun {
    double milliseconds = 0;
    double cpuMilliseconds = 0;    // of every thread
    double kernelMilliseconds = 0; // of every thread, in the kernel
    std::uint64_t peakAboveIdle = 0;
    long pageFaults = 0;
    int boxes = 0;
};

// Lists the folder on the window and runs the all-files command once.
CommandRun RunCommand(TForm1& form, SilentPresenter& presenter, const fs::path& folder) {
    form.ShellTreeView1->SelectPath(folder.string());
    form.ShellTreeView1Click(nullptr);
    QApplication::processEvents();
    presenter.boxes = 0;
    CommandRun run;
    const std::uint64_t idle = StatusBytes("VmRSS");
    ResetPeakMemory();
    const long faults = PageFaults();
    const double cpu = CpuMilliseconds();
    const double kernel = KernelMilliseconds();
    const auto start = Clock::now();
    form.RzButton2Click(nullptr);
    run.milliseconds = MillisecondsSince(start);
    run.cpuMilliseconds = CpuMilliseconds() - cpu;
    run.kernelMilliseconds = KernelMilliseconds() - kernel;
    run.pageFaults = PageFaults() - faults;
    const std::uint64_t peak = StatusBytes("VmHWM");
    run.peakAboveIdle = peak > idle ? peak - idle : 0;
    run.boxes = presenter.boxes;
    return run;
}

// The command on the files of `work`, in several rounds a few seconds apart as a user's commands
// are, the first from a program that has decoded nothing (its memory and page faults are those
// reported), each against the floor timed while the program stands idle before the first round and
// after the last, averaged so that a change in the machine's load counts half; the round with the
// median ratio is the one reported.
constexpr int Rounds = 3;
constexpr double PauseSeconds = 3;

struct Round {
    double commandMs = 0;
    double floorMs = 0;
    double commandCpuMs = 0;
    double Ratio() const { return commandMs / floorMs; }
};

struct Measurement {
    std::vector<fs::path> sources; // the files the command makes thumbnails of, in its order
    int files = 0;
    std::vector<Round> rounds; // by ratio, lowest first
    CommandRun first;
    long lastRoundPageFaults = 0; // the command's, once earlier rounds have warmed it up
    // The share of the command's processor time spent in the kernel, in the first round and in
    // each later one, which follows the one before by a pause.
    double firstKernelShare = 0;
    std::vector<double> laterKernelShares;
    Floor floor;
    const Round& Median() const { return rounds[rounds.size() / 2]; }
};

// Removes what a round left in the folder: every file but the listed ones.
void RemoveAllBut(const fs::path& folder, const std::vector<fs::path>& files) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (std::find(files.begin(), files.end(), entry.path()) == files.end())
            fs::remove_all(entry.path());
}

Measurement Measure(TForm1& form, SilentPresenter& presenter, const fs::path& work) {
    const std::vector<fs::path> files = JpegFiles(work);
    Measurement measurement;
    measurement.sources = files;
    measurement.files = int(files.size());
    if (files.empty())
        return measurement;
    Pause(PauseSeconds);
    const Floor before = MeasureFloor(files);
    std::vector<CommandRun> runs;
    for (int round = 0; round < Rounds; ++round) {
        RemoveAllBut(work, files);
        Pause(PauseSeconds);
        runs.push_back(RunCommand(form, presenter, work));
    }
    Pause(PauseSeconds);
    const Floor after = MeasureFloor(files);
    measurement.first = runs.front();
    measurement.floor = before;
    measurement.lastRoundPageFaults = runs.back().pageFaults;
    for (const CommandRun& run : runs) {
        const double kernelShare = run.kernelMilliseconds / run.cpuMilliseconds;
        if (&run == &runs.front())
            measurement.firstKernelShare = kernelShare;
        else
            measurement.laterKernelShares.push_back(kernelShare);
        measurement.rounds.push_back({run.milliseconds,
                                      (before.milliseconds + after.milliseconds) / 2,
                                      run.cpuMilliseconds});
    }
    std::sort(measurement.rounds.begin(), measurement.rounds.end(),
              [](const Round& a, const Round& b) { return a.Ratio() < b.Ratio(); });
    return measurement;
}

// What the cores can give to the floor's work on these files: its decodes spread over them, in
// list order and largest first, as ratios to the floor.
struct SpreadFloor {
    std::vector<double> listOrder; // lowest first
    std::vector<double> largestFirst;
    static double Median(const std::vector<double>& ratios) { return ratios[ratios.size() / 2]; }
    double Better() const { return std::min(Median(listOrder), Median(largestFirst)); }
};

SpreadFloor MeasureSpreadFloors(const std::vector<fs::path>& files) {
    SpreadFloor spread;
    std::vector<std::size_t> listOrder(files.size());
    std::iota(listOrder.begin(), listOrder.end(), 0);
    for (int round = 0; round < Rounds; ++round) {
        Pause(PauseSeconds);
        const Floor before = MeasureFloor(files);
        std::vector<std::size_t> largestFirst = listOrder;
        std::ranges::sort(largestFirst, [&](std::size_t a, std::size_t b) {
            return before.fileMilliseconds[a] > before.fileMilliseconds[b];
        });
        Pause(PauseSeconds);
        const double inOrder = MeasureSpreadFloor(files, listOrder);
        Pause(PauseSeconds);
        const double costlyFirst = MeasureSpreadFloor(files, largestFirst);
        Pause(PauseSeconds);
        const Floor after = MeasureFloor(files);
        const double floor = (before.milliseconds + after.milliseconds) / 2;
        spread.listOrder.push_back(inOrder / floor);
        spread.largestFirst.push_back(costlyFirst / floor);
    }
    std::ranges::sort(spread.listOrder);
    std::ranges::sort(spread.largestFirst);
    return spread;
}

// Browsing as a user does, on the window: after a click on the first entry, Down a second apart
// to the last one. Each step's time runs from the key to the preview's end, when the picture is
// in the view; the sum of those against the sum of the floor's decodes of the same files.
double MeasureBrowsing(TForm1& form, const fs::path& folder, const Floor& floor) {
    form.ShellTreeView1->SelectPath(folder.string());
    form.ShellTreeView1Click(nullptr);
    form.RzListBox1->SetItemIndex(0);
    form.RzListBox1Click(nullptr);
    double keyToPicture = 0;
    double decodes = 0;
    for (int entry = 1; entry < form.RzListBox1->Count(); ++entry) {
        Pause(1);
        const auto start = Clock::now();
        form.RzListBox1->SetItemIndex(entry);
        form.RzListBox1Click(nullptr);
        keyToPicture += MillisecondsSince(start);
        decodes += floor.fileMilliseconds[std::size_t(entry)];
    }
    return keyToPicture / decodes;
}

// A click on the largest one-scan file (the first of the largest) when nothing was prepared for
// it, five seconds after the preview before: its time to the preview's end against the floor's
// decode of it alone, timed before and after each click, over more rounds than the command since
// one click is short.
void MeasureUnpreparedClick(TForm1& form, DecodeService& decodes, const fs::path& folder) {
    const std::vector<fs::path> files = JpegFiles(folder);
    std::size_t largest = files.size();
    long largestPixels = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TJPEGImage picture;
        picture.LoadFromFile(files[i].string());
        const long pixels = long(picture.Width()) * picture.Height();
        if (!picture.ProgressiveEncoding && pixels > largestPixels)
            largest = i, largestPixels = pixels;
    }
    if (largest == files.size())
        return;
    constexpr int ClickRounds = 9;
    std::vector<double> ratios;
    for (int round = 0; round < ClickRounds; ++round) {
        form.ShellTreeView1->SelectPath(folder.string());
        form.ShellTreeView1Click(nullptr);
        form.PrepareDecodes({}, PreparePlan::Neighbours);
        decodes.WaitUntilIdle();
        const Floor before = MeasureFloor({files[largest]});
        // Five seconds after the last preview, as a user who looked at it.
        Pause(5);
        const auto start = Clock::now();
        form.RzListBox1->SetItemIndex(int(largest));
        form.RzListBox1Click(nullptr);
        const double click = MillisecondsSince(start);
        decodes.WaitUntilIdle();
        const Floor after = MeasureFloor({files[largest]});
        ratios.push_back(click / ((before.milliseconds + after.milliseconds) / 2));
    }
    std::ranges::sort(ratios);
    std::printf("a click on the largest one-scan file nobody prepared (%s): %.2f x its one-thread "
                "decode (%.2f to %.2f)\n",
                files[largest].filename().c_str(), ratios[ratios.size() / 2], ratios.front(),
                ratios.back());
}

void PinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

// What the program run again pinned to one core measured.
struct Pinned {
    Round median; // ms a file
    double lowest = 0;
    double highest = 0;
    double peakAboveIdle = 0; // bytes
};

// Runs this program again pinned to one core on the same folder.
bool MeasurePinned(const fs::path& source, Pinned& pinned) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    FILE* child = popen((Quoted(self) + " --one-core " + Quoted(source.string())).c_str(), "r");
    if (!child)
        return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, child))
        if (std::sscanf(line, "one core: %lf %lf %lf %lf %lf", &pinned.median.commandMs,
                        &pinned.median.floorMs, &pinned.lowest, &pinned.highest,
                        &pinned.peakAboveIdle) == 5)
            found = true;
    return pclose(child) == 0 && found;
}

// Wall time of a shell command over all files, in ms; negative when it failed.
double TimeTool(const std::string& command) {
    const auto start = Clock::now();
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    const double milliseconds = MillisecondsSince(start);
    return status == 0 ? milliseconds : -1;
}

void PrintToolRow(const char* name, double milliseconds, int files, double floorPerFile) {
    if (milliseconds < 0) {
        std::printf("| %-44s | %9s | %8s | %13s |\n", name, "failed", "", "");
        return;
    }
    const double perFile = milliseconds / files;
    std::printf("| %-44s | %9.1f | %8.2f | %13s |\n", name, perFile, perFile / floorPerFile, "");
}

// Times the tools on a copy of the files and prints each against the floor, and the command's time
// a file (`commandPerFile`) against vipsthumbnail's.
void MeasureTools(const fs::path& source, const fs::path& work, int files, double floorPerFile,
                  double commandPerFile) {
    CopyJpegFiles(source, work);
    const fs::path out = work / "out";
    fs::create_directories(out);
    std::string list;
    for (const fs::path& file : JpegFiles(work))
        list += " ", list += Quoted(file.string());
    if (Installed("vipsthumbnail")) {
        const double vips =
            TimeTool("vipsthumbnail -s 200x -o " + Quoted((out / "%s.jpg").string()) + list);
        PrintToolRow("vipsthumbnail -s 200x", vips, files, floorPerFile);
        if (vips > 0)
            std::printf("| %-44s | %9s | %8.2f | %13s |\n", "Corvantis against vipsthumbnail", "",
                        commandPerFile / (vips / files), "");
    } else
        std::printf("| %-44s | %9s | %8s | %13s |\n", "vipsthumbnail", "absent", "", "");
    if (Installed("mogrify"))
        PrintToolRow("ImageMagick mogrify -thumbnail 200x",
                     TimeTool("mogrify -path " + Quoted(out.string()) + " -thumbnail 200x" + list),
                     files, floorPerFile);
    else
        std::printf("| %-44s | %9s | %8s | %13s |\n", "ImageMagick mogrify", "absent", "", "");
    fs::remove_all(work);
}

void MakeSmallFiles(const fs::path& folder) {
    fs::create_directories(folder / "thumbnails");
    TBitmap bitmap;
    bitmap.SetSize(320, 240);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (std::size_t i = 0; i < bitmap.RowBytes(); ++i)
            bitmap.ScanLine(y)[i] = std::uint8_t(i * 7 + y * 3);
    TJPEGImage encoder;
    encoder.Assign(&bitmap);
    for (int i = 0; i < 1000; ++i)
        encoder.SaveToFile((folder / ("small" + std::to_string(i) + ".jpg")).string());
}

// The resident memory after each of several runs of the chosen-folder command over the same
// 1000 small files: what one file leaves behind shows as growth from run to run.
void MeasureSmallFiles(TForm1& form, SilentPresenter& presenter, const fs::path& folder) {
    form.ShellTreeView1->SelectPath(folder.string());
    form.ShellTreeView1Click(nullptr);
    presenter.folder = (folder / "thumbnails").string();
    std::printf("1000 files of 320 x 240 to another folder, resident memory after each run:");
    std::vector<double> resident; // MB
    for (int run = 0; run < 8; ++run) {
        form.RzButton3Click(nullptr);
        QApplication::processEvents();
        resident.push_back(double(StatusBytes("VmRSS")) / 1e6);
        std::printf(" %.1f", resident.back());
    }
    // The allocator's free lists make single readings wander by tens of megabytes either way; what
    // each file left behind would show as a steady rise, the slope of a line fitted to the runs.
    const double runs = double(resident.size());
    const double meanRun = (runs - 1) / 2;
    const double meanMb = std::accumulate(resident.begin(), resident.end(), 0.0) / runs;
    double covariance = 0, variance = 0;
    for (std::size_t run = 0; run < resident.size(); ++run) {
        covariance += (double(run) - meanRun) * (resident[run] - meanMb);
        variance += (double(run) - meanRun) * (double(run) - meanRun);
    }
    std::printf(
        " MB\n  growth: %+.2f MB a run (a line fitted to the runs), %+.1f MB from the first "
        "run to the last\n",
        covariance / variance, resident.back() - resident.front());
}

// The resident memory now, once the benchmark's own work (the floors' files and rows, the threads
// that decoded them) has given back what it freed, so that what the program holds shows alone.
std::uint64_t IdleResident() {
    malloc_trim(0);
    return StatusBytes("VmRSS");
}

// The resident memory above `idle` ten seconds and a little after the last preview or command,
// when the program should have given back what it kept for the next picture.
double ResidentAfterIdle(std::uint64_t idle) {
    Pause(11);
    return (double(StatusBytes("VmRSS")) - double(idle)) / 1e6;
}

// A preview with a thumbnail 20000 pixels wide, the largest picture the window makes of a file,
// then the width as it was.
void PreviewHugeThumbnail(TForm1& form, const fs::path& folder) {
    form.ShellTreeView1->SelectPath(folder.string());
    form.ShellTreeView1Click(nullptr);
    const std::string width = form.Edit1->Text();
    form.Edit1->SetText("20000");
    form.RzListBox1->SetItemIndex(0);
    form.RzListBox1Click(nullptr);
    form.Edit1->SetText(width);
    form.RzListBox1->SetItemIndex(1);
    form.RzListBox1Click(nullptr);
}

std::string MachineName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

// --- What orientation and colour profiles add to a decode ------------------------------------

// A JPEG stream with a segment of `marker` holding `payload` right after its SOI.
std::vector<std::uint8_t> WithSegment(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker,
                                      const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> tagged(jpeg.begin(), jpeg.begin() + 2);
    const std::size_t length = payload.size() + 2;
    tagged.insert(tagged.end(),
                  {0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)});
    tagged.insert(tagged.end(), payload.begin(), payload.end());
    tagged.insert(tagged.end(), jpeg.begin() + 2, jpeg.end());
    return tagged;
}

// An Exif APP1 payload of one directory entry: the orientation.
std::vector<std::uint8_t> ExifOrientationPayload(int orientation) {
    return {'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
            8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, std::uint8_t(orientation),
            0,   0,   0,   0,    0,    0};
}

// Adobe RGB (1998), made by LittleCMS, in the one APP2 segment it fits.
std::vector<std::uint8_t> AdobeRgbIccPayload() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> icc(size);
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    const char signature[] = "ICC_PROFILE";
    std::vector<std::uint8_t> payload(signature, signature + sizeof signature);
    payload.insert(payload.end(), {1, 1});
    payload.insert(payload.end(), icc.begin(), icc.end());
    return payload;
}

// One 5120 x 2880 photo untagged, tagged Adobe RGB, and with orientation 6 (a quarter turn),
// decoded whole and split in two bands, the runs of the three taken in turn a few seconds apart
// so that the machine's noise falls on all alike; prints each median, the ratios to the untagged
// decode of the same run and their spread over the runs.
// Also what converting the decoded pixels costs a pixel, by this program's loop and by LittleCMS's
// own transform.
void MeasureMetadataCosts() {
    const fs::path folder = MadePhotos("corvantis-metadata-photo", {{5120, 2880, "-quality 92"}});
    const std::vector<std::uint8_t> untagged = ReadWhole(folder / "photo0.jpg");
    const std::vector<std::vector<std::uint8_t>> streams = {
        untagged, WithSegment(untagged, 0xE2, AdobeRgbIccPayload()),
        WithSegment(untagged, 0xE1, ExifOrientationPayload(6))};
    constexpr int Runs = 9;
    const char* names[] = {"untagged", "Adobe RGB", "orientation 6"};
    // Each kind decoded whole on this thread, and split in two bands on two threads as a click on
    // a picture nobody prepared is.
    const auto decodeWhole = [](std::span<const std::uint8_t> bytes) {
        TBitmap pixels;
        DecodeJpeg(bytes, {}, pixels);
    };
    const auto decodeSplit = [](std::span<const std::uint8_t> bytes) {
        JpegBandedDecode decode(bytes, {}, 2);
        std::thread other([&decode] { decode.DecodeBand(1); });
        decode.DecodeBand(0);
        other.join();
        TBitmap pixels;
        decode.Finish(pixels);
    };
    for (const auto& [road, decode] :
         {std::pair<const char*, std::function<void(std::span<const std::uint8_t>)>>{
              "DecodeJpeg on one thread", decodeWhole},
          {"split in two bands on two threads", decodeSplit}}) {
        // A round untimed first, so that the picture memory has its blocks.
        for (const std::vector<std::uint8_t>& stream : streams)
            decode(stream);
        std::vector<std::vector<double>> ms(streams.size());
        for (int run = 0; run < Runs; ++run)
            for (std::size_t kind = 0; kind < streams.size(); ++kind) {
                // As a user works: a few seconds before each decode, in which the system may take
                // back what the program freed.
                std::this_thread::sleep_for(std::chrono::duration<double>(PauseSeconds));
                const Clock::time_point start = Clock::now();
                decode(streams[kind]);
                ms[kind].push_back(MillisecondsSince(start));
            }
        std::printf("a 5120 x 2880 photo, %s, %d runs of each kind in turn, %.0f s apart: median "
                    "ms (fastest)",
                    road, Runs, PauseSeconds);
        for (std::size_t kind = 0; kind < streams.size(); ++kind)
            std::printf("%s %s %.1f (%.1f)", kind == 0 ? "" : ",", names[kind], Median(ms[kind]),
                        Fastest(ms[kind]));
        std::printf("\n  against the untagged decode of the same run, median (lowest to highest):");
        for (std::size_t kind = 1; kind < streams.size(); ++kind) {
            std::vector<double> ratios;
            for (int run = 0; run < Runs; ++run)
                ratios.push_back(ms[kind][std::size_t(run)] / ms[0][std::size_t(run)]);
            std::sort(ratios.begin(), ratios.end());
            std::printf("%s %s %.3f x (%.3f to %.3f)", kind == 1 ? "" : ",", names[kind],
                        Median(ratios), ratios.front(), ratios.back());
        }
        // The fastest decodes of each kind move least with the host's other work.
        std::printf("\n  fastest against the fastest untagged decode:");
        for (std::size_t kind = 1; kind < streams.size(); ++kind)
            std::printf("%s %s %.3f x", kind == 1 ? "" : ",", names[kind],
                        Fastest(ms[kind]) / Fastest(ms[0]));
        std::printf("\n");
    }

    // The conversion alone, over the decoded picture: this program's loop against LittleCMS's.
    const std::vector<std::uint8_t> payload = AdobeRgbIccPayload();
    const std::span<const std::uint8_t> icc(payload.data() + 14, payload.size() - 14);
    const ColourProfile profile(icc);
    TBitmap pixels;
    DecodeJpeg(untagged, {}, pixels);
    const std::size_t count = std::size_t(pixels.Width()) * std::size_t(pixels.Height());
    std::vector<double> ownNs, littleCmsNs;
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_BGR_8, srgb, TYPE_BGR_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    for (int run = 0; run < 3; ++run) {
        Clock::time_point start = Clock::now();
        profile.ConvertPixels(pixels.ScanLine(0), count, TPixelFormat::pf24bit);
        ownNs.push_back(MillisecondsSince(start) * 1e6 / double(count));
        start = Clock::now();
        cmsDoTransform(transform, pixels.ScanLine(0), pixels.ScanLine(0), cmsUInt32Number(count));
        littleCmsNs.push_back(MillisecondsSince(start) * 1e6 / double(count));
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    std::printf("  Adobe RGB to sRGB alone, median of 3 passes over the decoded picture (%s): "
                "%.2f ns a pixel by the program's loop, %.2f ns by LittleCMS's cmsDoTransform\n",
                profile.ConvertsByMatrixShaper() ? "matrix/shaper loop" : "no loop", Median(ownNs),
                Median(littleCmsNs));
}

} // namespace

int main(int argc, char** argv) {
    const bool oneCore = argc > 1 && std::strcmp(argv[1], "--one-core") == 0;
    if (oneCore) {
        PinToOneCore();
        --argc, ++argv;
    }
    if (argc > 1 && std::strcmp(argv[1], "--metadata") == 0) {
        MeasureMetadataCosts();
        return 0;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool mixed = argc > 1 && std::strcmp(argv[1], "--mixed") == 0;
    const fs::path source = mixed ? MixedPhotos() : argc > 1 ? fs::path(argv[1]) : CameraPhotos();

    // The folder tree reads a folder's subfolders once, so every folder the window lists is made
    // before the first listing.
    const fs::path scratch =
        fs::temp_directory_path() / ("corvantis-benchmark-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    CopyJpegFiles(source, scratch / "work");
    if (!oneCore)
        MakeSmallFiles(scratch / "small");

    QApplication qt(argc, argv);
    TApplication application;
    auto owned = std::make_unique<SilentPresenter>();
    SilentPresenter& presenter = *owned;
    application.SetPresenter(std::move(owned));
    std::unique_ptr<DecodeService> decodes = TForm1::MakeDecodeService();
    DecodeService& service = *decodes;
    TForm1 form(std::move(decodes));
    form.show();
    Pause(1);

    const Measurement all = Measure(form, presenter, scratch / "work");
    if (all.files == 0) {
        std::fprintf(stderr, "no .jpg files in %s\n", source.c_str());
        fs::remove_all(scratch);
        return 1;
    }
    const double commandPerFile = all.Median().commandMs / all.files;
    const double floorPerFile = all.Median().floorMs / all.files;
    if (oneCore) {
        std::printf("one core: %.3f %.3f %.4f %.4f %.0f\n", commandPerFile, floorPerFile,
                    all.rounds.front().Ratio(), all.rounds.back().Ratio(),
                    double(all.first.peakAboveIdle));
        fs::remove_all(scratch);
        return 0;
    }

    std::printf("%d files from %s, thumbnails 200 wide; %s, %u logical cores\n", all.files,
                source.c_str(), MachineName().c_str(), std::thread::hardware_concurrency());
    std::printf("ms a file and ratio to the floor of the median of %d rounds; the lowest and the "
                "highest ratio\n",
                Rounds);
    std::printf("| %-44s | %9s | %8s | %13s |\n", "", "ms a file", "ratio", "of the rounds");
    std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(11, '-').c_str(),
                std::string(10, '-').c_str(), std::string(15, '-').c_str());
    std::printf("| %-44s | %9.1f | %8.2f | %13s |\n", "floor: libjpeg float-DCT decode, one thread",
                floorPerFile, 1.0, "");
    std::printf("| %-44s | %9.1f | %8.2f | %4.2f to %4.2f  |\n", "Corvantis, all cores",
                commandPerFile, all.Median().Ratio(), all.rounds.front().Ratio(),
                all.rounds.back().Ratio());
    const SpreadFloor spread = MeasureSpreadFloors(all.sources);
    for (const auto& [name, ratios] :
         {std::pair{"floor on all cores, files in list order", &spread.listOrder},
          std::pair{"floor on all cores, largest first", &spread.largestFirst}}) {
        const double median = SpreadFloor::Median(*ratios);
        std::printf("| %-44s | %9.1f | %8.2f | %4.2f to %4.2f  |\n", name, floorPerFile * median,
                    median, ratios->front(), ratios->back());
    }
    std::printf("| %-44s | %9s | %8.2f | %13s |\n", "Corvantis against the better spread floor", "",
                all.Median().Ratio() / spread.Better(), "");
    Pinned pinned;
    const bool pinnedRan = MeasurePinned(source, pinned);
    if (pinnedRan)
        std::printf("| %-44s | %9.1f | %8.2f | %4.2f to %4.2f  |\n",
                    "Corvantis pinned to one core (own floor)", pinned.median.commandMs,
                    pinned.median.Ratio(), pinned.lowest, pinned.highest);
    else
        std::printf("| %-44s | %9s | %8s | %13s |\n", "Corvantis pinned to one core", "failed", "",
                    "");
    MeasureTools(source, scratch / "tools", all.files, floorPerFile, commandPerFile);
    const Round& median = all.Median();
    std::printf("processor time of the command on all cores: %.1f ms a file = %.2f x the floor; "
                "%.2f cores busy on average\n",
                median.commandCpuMs / all.files, median.commandCpuMs / median.floorMs,
                median.commandCpuMs / median.commandMs);
    const double picture = double(all.floor.largestPicture);
    const CommandRun& first = all.first;
    // A picture counts 3 bytes a pixel as the decoder gives it, or 4 as the screen holds it.
    const double screenPicture = picture * 4 / 3;
    std::printf("peak memory above idle during the command: %.0f MB = %.2f decoded pictures "
                "(the largest, %.1f MB at 3 bytes a pixel) = %.2f at 4 bytes a pixel; %d boxes\n",
                first.peakAboveIdle / 1e6, first.peakAboveIdle / picture, picture / 1e6,
                first.peakAboveIdle / screenPicture, first.boxes);
    if (pinnedRan)
        std::printf("  pinned to one core: %.0f MB = %.2f decoded pictures (%.2f at 4 bytes)\n",
                    pinned.peakAboveIdle / 1e6, pinned.peakAboveIdle / picture,
                    pinned.peakAboveIdle / screenPicture);
    std::printf("pages faulted in a file: %ld by the command in its first round, %ld in its last, "
                "%ld by the floor\n",
                first.pageFaults / all.files, all.lastRoundPageFaults / all.files,
                all.floor.pageFaults / all.files);
    std::printf(
        "processor time in the kernel (fresh pages, mostly): %.1f %% of the command's in its "
        "first round;",
        100 * all.firstKernelShare);
    for (const double share : all.laterKernelShares)
        std::printf(" %.1f %%", 100 * share);
    std::printf(" in the later rounds, each %.0f s after the one before\n", PauseSeconds);
    RemoveAllBut(scratch / "work", all.sources);
    const std::uint64_t beforeCommand = IdleResident();
    RunCommand(form, presenter, scratch / "work");
    std::printf("resident memory ten idle seconds after a command: %+.0f MB against before it\n",
                ResidentAfterIdle(beforeCommand));
    RemoveAllBut(scratch / "work", all.sources);
    std::printf("browsing with Down a second apart: key to picture %.2f x the decodes of the same "
                "files\n",
                MeasureBrowsing(form, scratch / "work", all.floor));
    MeasureUnpreparedClick(form, service, scratch / "work");
    const std::uint64_t beforePreview = IdleResident();
    PreviewHugeThumbnail(form, scratch / "work");
    std::printf("resident memory ten idle seconds after a preview with a 20000-wide thumbnail: "
                "%+.0f MB against before it\n",
                ResidentAfterIdle(beforePreview));
    MeasureSmallFiles(form, presenter, scratch / "small");
    fs::remove_all(scratch);
    MeasureMetadataCosts();
    return 0;
}
