#pragma once
// The video encoder library: turns any video file that FFmpeg reads into an
// FLV file of Sorenson H.263 (FLV1) pictures at a chosen frame rate, with
// the first sound track as MP3. Pictures are resampled in time (repeated or
// dropped) to the frame rate, and their size is rounded down to even sides.

// Writes the FLV file at target from the video at source, with frameRate
// frames per second (0.01 to 120). Non-zero only once the whole file is
// written; zero when the source has no readable video, the rate is out of
// range, or anything fails; no file is then left at target. At most 65535
// pictures are written.
int EncodeFLVFile(const char* source, const char* target, float frameRate);
