// extract_bench: how fast zvp extracts compared with the programs a user
// would pick instead, and how little memory it needs for a large item.
//
// It builds (once, in a work folder) a package of about 200 MB of mixed
// content — compressible text and random bytes in about 2,000 files — with
// Info-ZIP zip, plain and with traditional encryption, then extracts each
// archive with zvp, unzip, 7z and bsdtar, best of a few runs each, and prints
// the wall times and the ratio zvp / fastest peer (goal: at most 0.8). Then
// it extracts a single 1 GiB item with zvp and prints its peak resident
// memory (goal: under 32 MB).
//
//   extract_bench [WORKDIR] [RUNS]     (default /tmp/velmorak-extract-bench, 3)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TRun {
  double Seconds;
  long PeakKb;
  int Status;
  double CpuSeconds;  // user + system time of the children
};

// Runs a shell command, timing it and taking the peak memory of its children.
TRun Run(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1, cpu};
}

void MakeTree(const std::string& root) {
  std::mt19937_64 rng(20171201);
  std::vector<char> random(1 << 20);
  for (auto& c : random) c = static_cast<char>(rng());
  const char* words[] = {"Kolvane", "Gestion", "Commerciale", "facture", "client",  "article",
                         "stock",   "TVA",     "exercice",    "societe", "adresse", "telephone",
                         "remise",  "total",   "montant",     "date"};
  long long total = 0;
  for (int i = 0; i < 2000; ++i) {
    const fs::path dir = fs::path(root) / ("dir" + std::to_string(i % 40)) / ("sub" + std::to_string(i % 7));
    fs::create_directories(dir);
    std::ofstream out(dir / ("file" + std::to_string(i) + (i % 2 ? ".bin" : ".txt")), std::ios::binary);
    // Sizes from 1 KB to ~200 KB, a few large ones: ~100 KB on average.
    std::size_t size = 1024 + (rng() % 200000);
    if (i % 250 == 0) size = 2u << 20;
    if (i % 2) {
      for (std::size_t done = 0; done < size; done += random.size()) {
        const std::size_t n = std::min(random.size(), size - done);
        const std::size_t at = rng() % (random.size() - n + 1);
        out.write(random.data() + at, static_cast<std::streamsize>(n));
      }
    } else {
      std::string text;
      while (text.size() < size) {
        text += words[rng() % 16];
        text += (rng() % 9) ? ' ' : '\n';
        if (rng() % 5 == 0) text += std::to_string(rng() % 100000);
      }
      text.resize(size);
      out << text;
    }
    total += static_cast<long long>(size);
  }
  std::printf("source tree: 2000 files, %.1f MB\n", total / 1e6);
}

// Best wall time of a few runs; the best processor time (user + system) goes
// to Cpu, which a machine busy with other work disturbs much less.
double Best(const std::string& command, int runs, const std::string& outDir, double& Cpu) {
  double best = 1e9;
  Cpu = 1e9;
  for (int r = 0; r < runs; ++r) {
    fs::remove_all(outDir);
    fs::create_directories(outDir);
    Run("sync");
    const TRun run = Run(command);
    if (run.Status != 0) {
      std::printf("  FAILED (exit %d): %s\n", run.Status, command.c_str());
      return -1;
    }
    best = std::min(best, run.Seconds);
    Cpu = std::min(Cpu, run.CpuSeconds);
  }
  fs::remove_all(outDir);
  return best;
}

// The load average of the machine, printed beside the figures: wall times
// of a run that shares the processors with other work say less.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0;
  if (!(in >> one >> five)) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (1 min), %.2f (5 min) on %ld processors", one, five,
                sysconf(_SC_NPROCESSORS_ONLN));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = argc > 1 ? argv[1] : "/tmp/velmorak-extract-bench";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string zvp = ZVP_PATH;
  const std::string src = work + "/src", out = work + "/out";
  fs::create_directories(work);
  if (!fs::exists(work + "/plain.zip")) {
    fs::remove_all(src);
    MakeTree(src);
    Run("cd '" + src + "' && zip -q -r ../plain.zip . && zip -q -r -P benchpass ../enc.zip .");
  }
  std::printf("load average before: %s\n", LoadAverage().c_str());
  std::printf("archives: plain %.1f MB, encrypted %.1f MB; best of %d runs\n\n",
              fs::file_size(work + "/plain.zip") / 1e6, fs::file_size(work + "/enc.zip") / 1e6, runs);

  bool goalMet = true;
  for (const bool encrypted : {false, true}) {
    const std::string archive = work + (encrypted ? "/enc.zip" : "/plain.zip");
    const std::string pw = encrypted ? "benchpass" : "";
    struct TPeer {
      const char* Name;
      std::string Command;
    } peers[] = {
        {"unzip", "unzip -qq -o " + std::string(encrypted ? "-P " + pw + " " : "") + archive + " -d " + out},
        {"7z", "7z x -bd -y " + std::string(encrypted ? "-p" + pw + " " : "") + "-o" + out + " " + archive +
                   " >/dev/null"},
        {"bsdtar", "bsdtar -xf " + archive + (encrypted ? " --passphrase " + pw : "") + " -C " + out},
    };
    std::printf("%s archive\n", encrypted ? "encrypted" : "plain");
    double oursCpu = 0;
    const double ours =
        Best(zvp + " extract " + archive + (encrypted ? " -p " + pw : "") + " -d " + out + " >/dev/null",
             runs, out, oursCpu);
    std::printf("  %-8s %7.3f s wall  %7.3f s cpu\n", "zvp", ours, oursCpu);
    double fastest = 1e9, fastestCpu = 1e9;
    const char* fastestName = "";
    const char* fastestCpuName = "";
    for (const TPeer& p : peers) {
      double cpu = 0;
      const double t = Best(p.Command, runs, out, cpu);
      std::printf("  %-8s %7.3f s wall  %7.3f s cpu\n", p.Name, t, cpu);
      if (t > 0 && t < fastest) fastest = t, fastestName = p.Name;
      if (t > 0 && cpu < fastestCpu) fastestCpu = cpu, fastestCpuName = p.Name;
    }
    const double ratio = ours / fastest;
    std::printf("  ratio zvp / fastest peer (%s): %.2f  (goal <= 0.80: %s)\n", fastestName, ratio,
                ratio <= 0.8 ? "met" : "NOT met");
    std::printf("  processor time ratio zvp / leanest peer (%s): %.2f\n\n", fastestCpuName,
                oursCpu / fastestCpu);
    goalMet = goalMet && ratio <= 0.8 && ours > 0;
  }

  // One item of 1 GiB: memory must not grow with the item.
  const std::string big = work + "/big.zip";
  if (!fs::exists(big)) {
    fs::create_directories(work + "/bigsrc");
    {
      std::ofstream f(work + "/bigsrc/big.dat", std::ios::binary);
      std::mt19937_64 rng(7);
      std::string block(1 << 20, ' ');
      for (int mb = 0; mb < 1024; ++mb) {
        for (std::size_t i = 0; i < block.size(); i += 8) block[i] = static_cast<char>('a' + rng() % 26);
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    Run("cd '" + work + "/bigsrc' && zip -q -1 ../big.zip big.dat");
    fs::remove_all(work + "/bigsrc");
  }
  fs::remove_all(out);
  fs::create_directories(out);
  const TRun one = Run(zvp + " extract " + big + " -d " + out + " >/dev/null");
  std::printf("single 1 GiB item: zvp %.3f s, peak resident memory %.1f MB (goal < 32 MB: %s)\n", one.Seconds,
              one.PeakKb / 1024.0, one.Status == 0 && one.PeakKb < 32 * 1024 ? "met" : "NOT met");
  goalMet = goalMet && one.Status == 0 && one.PeakKb < 32 * 1024;
  fs::remove_all(out);
  std::printf("load average after: %s\n", LoadAverage().c_str());
  return goalMet ? 0 : 1;
}
