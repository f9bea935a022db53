#pragma once
// The process's resident memory, and its peak sampled while an object lives:
// how tests and benchmarks check that a large input is streamed rather than
// held. Header-only: the benchmarks use it too.
#include <QtGlobal>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace quelso::test {

// The process's resident memory, in bytes.
inline qint64 memoireResidente()
{
    std::ifstream statm("/proc/self/statm");
    qint64 taille = 0;
    qint64 residente = 0;
    statm >> taille >> residente;
    return residente * sysconf(_SC_PAGESIZE);
}

// The highest resident memory seen from its creation to `arreter`, sampled
// every 2 ms on a thread of its own.
class PicDeMemoire {
public:
    PicDeMemoire() : depart_(memoireResidente()), pic_(depart_)
    {
        fil_ = std::thread([this] {
            while (!fin_) {
                const qint64 m = memoireResidente();
                if (m > pic_)
                    pic_ = m;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PicDeMemoire() { arreter(); }
    PicDeMemoire(const PicDeMemoire &) = delete;
    PicDeMemoire &operator=(const PicDeMemoire &) = delete;

    // Stops sampling; the peak.
    qint64 arreter()
    {
        if (fil_.joinable()) {
            fin_ = true;
            fil_.join();
        }
        return pic_;
    }
    // The peak above the memory at creation.
    qint64 croissance() { return arreter() - depart_; }

private:
    qint64 depart_;
    std::atomic<bool> fin_{false};
    std::atomic<qint64> pic_;
    std::thread fil_;
};

} // namespace quelso::test
