#pragma once
// Text recognition on Tesseract. Private to the Vision area:
// NimbVisionServices::recognizeText is the public entry.
//
// Levels map onto Tesseract as follows (LSTM engine in both):
// - accurate: full automatic page segmentation; images whose longer side is
//   below 1200 px are upscaled 2× first (small video text gains the most), and
//   lines that read poorly are retried inverted.
// - fast: the same segmentation on the image as given (downscaled above 2000 px),
//   without the upscaling and without the inverted retry.
// Tesseract runs only on the CPU, so a "CPU only" attempt is the same engine run
// again; the attempt order is still kept so that the chain behaves the same
// wherever an accelerator exists.
//
// Pure functions (the data folder is looked up on every call); any thread.

#include "NimbVisionServices.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace NimbTextRecognizer {

enum class Level { accurate, fast };

struct Attempt
{
    Level level = Level::accurate;
    bool cpuOnly = false;
    friend bool operator==(const Attempt &, const Attempt &) = default;
};

// The three attempts of one request, in order.
std::array<Attempt, 3> attemptsFor(bool accurate);

// Runs `attempt` over attemptsFor(accurate) until one returns; a NimbVisionError
// of the first two is dropped, the third's is rethrown. Other exceptions pass.
NimbOCRResult runChain(bool accurate, const std::function<NimbOCRResult(const Attempt &)> &attempt);

// Tesseract's model name for a BCP-47 code ("en-US" → "eng", "tr" → "tur",
// "zh-Hant" → "chi_tra"); std::nullopt for a language it has no model for.
std::optional<QString> tesseractModel(const QString &languageCode);

// The first existing folder of $TESSDATA_PREFIX (itself or its "tessdata"
// subfolder) and Debian's and upstream's install folders that holds at least
// one .traineddata file; empty when there is none.
QString dataDirectory();

// The "+"-joined models for `languageCodes` whose data files exist in
// `dataDir`, in order and without repeats; "eng" when none is left.
QString modelList(const QStringList &languageCodes, const QString &dataDir);

// One attempt on the image. Throws invalidImage, recognizerUnavailable or
// recognitionFailed.
NimbOCRResult recognize(const QImage &image, const QStringList &languageCodes, const Attempt &attempt);

} // namespace NimbTextRecognizer
