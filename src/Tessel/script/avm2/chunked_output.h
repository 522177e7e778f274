// An output stream that gathers long printed texts in fixed pieces and joins
// them once, at their final length. A growing string stream doubles its
// buffer and copies all it holds each time; for texts of megabytes every
// doubling takes fresh pages from the system, so the cost per printed byte
// rose with the text's length. The whole text is copied here exactly once,
// and the pieces, mapped apart from the heap, are reused from one text to
// the next.

#pragma once

#include <algorithm>
#include <new>
#include <locale>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <sys/mman.h>

class CChunkedOutputBuffer : public std::streambuf {
public:
    static constexpr std::size_t kPieceSize = 1024 * 1024;

    CChunkedOutputBuffer() : current_(NewPiece()) { setp(current_, current_ + kPieceSize); }
    ~CChunkedOutputBuffer() override {
        for (char* piece : full_) Release(piece);
        for (char* piece : spare_) Release(piece);
        Release(current_);
    }
    CChunkedOutputBuffer(const CChunkedOutputBuffer&) = delete;
    CChunkedOutputBuffer& operator=(const CChunkedOutputBuffer&) = delete;

    // The whole text written so far; the buffer is empty afterwards. Its
    // pieces are kept for the next text.
    std::string Take() {
        const std::size_t total = full_.size() * kPieceSize + Written();
        std::string text;
        text.reserve(total);
        spare_.reserve(spare_.size() + full_.size());
        for (char* piece : full_) text.append(piece, kPieceSize);
        text.append(current_, Written());
        spare_.insert(spare_.end(), full_.begin(), full_.end());
        full_.clear();
        setp(current_, current_ + kPieceSize);
        return text;
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (pptr() == epptr()) NextPiece();
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::streamsize done = 0;
        while (done < count) {
            if (pptr() == epptr()) NextPiece();
            const std::streamsize room = epptr() - pptr();
            const std::streamsize now = std::min(room, count - done);
            traits_type::copy(pptr(), text + done, static_cast<std::size_t>(now));
            pbump(static_cast<int>(now));
            done += now;
        }
        return done;
    }

private:
    std::size_t Written() const { return static_cast<std::size_t>(pptr() - pbase()); }

    // A failure to get a piece leaves the buffer as it was.
    void NextPiece() {
        full_.reserve(full_.size() + 1);
        char* next = NewPiece();
        full_.push_back(current_);
        current_ = next;
        setp(current_, current_ + kPieceSize);
    }

    char* NewPiece() {
        if (spare_.empty()) return Allocate();
        char* piece = spare_.back();
        spare_.pop_back();
        return piece;
    }

    // Pieces are mapped from the system apart from the heap: the heap then
    // holds only the finished texts, which a later print reuses, whereas
    // pieces and texts together grew it past the point where the allocator
    // hands its top back to the system, so that every print of a large
    // listing took all its pages afresh.
    static char* Allocate() {
        void* piece = ::mmap(nullptr, kPieceSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (piece == MAP_FAILED) throw std::bad_alloc();
        return static_cast<char*>(piece);
    }
    static void Release(char* piece) {
        if (piece) ::munmap(piece, kPieceSize);
    }

    std::vector<char*> full_;
    std::vector<char*> spare_;
    char* current_ = nullptr;
};

// An ostream over a chunked buffer: write to it, then Take() the text.
class CChunkedOutput : public std::ostream {
public:
    // The buffer is a member, built after the stream base: it is attached once built.
    // Numbers print as source text, in the classic locale whatever the global one.
    CChunkedOutput() : std::ostream(nullptr) {
        rdbuf(&buffer_);
        imbue(std::locale::classic());
    }
    std::string Take() { return buffer_.Take(); }

private:
    CChunkedOutputBuffer buffer_;
};
