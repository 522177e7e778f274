// An output stream that gathers long printed texts in fixed pieces and joins
// them once, at their final length. A growing string stream doubles its
// buffer and copies all it holds each time; for texts of megabytes every
// doubling takes fresh pages from the system, so the cost per printed byte
// rose with the text's length. The pieces here stay small enough for the
// allocator to reuse, and the whole text is copied exactly once.

#pragma once

#include <algorithm>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class CChunkedOutputBuffer : public std::streambuf {
public:
    static constexpr std::size_t kPieceSize = 64 * 1024;

    CChunkedOutputBuffer() { StartPiece(); }

    // The whole text written so far; the buffer is empty afterwards.
    std::string Take() {
        const std::size_t total = full_.size() * kPieceSize + Written();
        std::string text;
        text.reserve(total);
        for (const auto& piece : full_) text.append(piece.get(), kPieceSize);
        text.append(current_.get(), Written());
        full_.clear();
        setp(current_.get(), current_.get() + kPieceSize);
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

    void NextPiece() {
        full_.push_back(std::move(current_));
        StartPiece();
    }

    void StartPiece() {
        current_ = std::make_unique_for_overwrite<char[]>(kPieceSize);
        setp(current_.get(), current_.get() + kPieceSize);
    }

    std::vector<std::unique_ptr<char[]>> full_;
    std::unique_ptr<char[]> current_;
};

// An ostream over a chunked buffer: write to it, then Take() the text.
class CChunkedOutput : public std::ostream {
public:
    // The buffer is a member, built after the stream base: it is attached once built.
    CChunkedOutput() : std::ostream(nullptr) { rdbuf(&buffer_); }
    std::string Take() { return buffer_.Take(); }

private:
    CChunkedOutputBuffer buffer_;
};
