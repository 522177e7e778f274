#pragma once
// What the vector converters share: their failure report with its codes,
// the front-door results, and the one-frame SWF file each of them writes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Tessel/core/geometry/twips_rect.h"

class CSwfStream;

// Failure codes of the vector converters.
namespace XmfError {
constexpr int OpenSource = 0;    // the source cannot be opened for reading
constexpr int CreateTarget = 1;  // the target cannot be created
constexpr int ReadSource = 2;    // the source is malformed or yields nothing
constexpr int WriteTarget = 3;   // writing or closing the target failed
constexpr int OutOfMemory = 4;   // an allocation failed
constexpr int Stopped = 5;       // the one who asked for the conversion stopped it
}  // namespace XmfError

// A request to stop a conversion that runs on a worker thread: the window
// that started it sets it (its progress window's Cancel) and the converter
// looks at it between steps of its long loops, throwing code Stopped once
// it is set. A converter given none runs to its end.
class CConversionStop {
public:
    CConversionStop() = default;
    // A stop that is also requested once *follows is raised (a flag that a
    // progress window's Cancel raises); follows outlives the stop.
    explicit CConversionStop(const std::atomic<bool>* follows) : m_follows(follows) {}
    void Request() { m_requested.store(true, std::memory_order_relaxed); }
    bool Requested() const {
        return m_requested.load(std::memory_order_relaxed) ||
               (m_follows && m_follows->load(std::memory_order_relaxed));
    }

private:
    std::atomic<bool> m_requested{false};
    const std::atomic<bool>* m_follows = nullptr;
};

// Throws CXMFException(XmfError::Stopped) when stop is given and set.
void ThrowIfStopped(const CConversionStop* stop);

// For a loop whose steps cost far less than a look at the stop: each call
// counts a step and looks once every kSteps (a few milliseconds of work at
// most), throwing as ThrowIfStopped does.
class CStopEverySteps {
public:
    static constexpr std::uint32_t kSteps = 4096;
    explicit CStopEverySteps(const CConversionStop* stop = nullptr) : m_stop(stop) {}
    void operator()() {
        if (m_stop && ++m_steps % kSteps == 0) ThrowIfStopped(m_stop);
    }

private:
    const CConversionStop* m_stop;
    std::uint32_t m_steps = 0;
};

// Thrown by value, caught by reference.
class CXMFException {
public:
    explicit CXMFException(int code) : m_code(code) {}
    virtual ~CXMFException() = default;
    int GetCode() const { return m_code; }
    // The code's own description (UTF-8); an unknown code gives an empty text.
    virtual std::string GetMessage() const;
    // What the thrower said beyond the code (a line number, the value that
    // failed); empty when it said nothing.
    virtual std::string GetDetail() const { return {}; }

private:
    int m_code;
};

// Why a conversion failed, for the one who asked for it: the code of the
// report (OutOfMemory for an allocation failure, -1 for anything that was
// not a report) and the thrower's detail.
struct CVectorFailure {
    int code = -1;
    std::string detail;
};

// Runs one conversion and turns its outcome into the front-door result:
// 0 when it returned, -2 for code 0, -3 for code 1, -1 for any other code
// or any other exception (allocation failures included). A failure is
// described in *failure when one is given.
int RunVectorConversion(const std::function<void()>& convert, CVectorFailure* failure = nullptr);

// Writes the finished movie: ShowFrame and End are appended to the tags,
// then the file gets the header (FWS, version 4, the length, the frame,
// 12 frames a second, one frame) and the tags. Throws code 1 when the
// target cannot be created and code 3 when a write, flush or close fails.
void WriteOneFrameSwf(const CTwipsRect& frame, CSwfStream& tags, const std::string& targetPath);
