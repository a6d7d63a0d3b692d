// Paths and arguments shared by the command-line map tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "map/world_rect.h"
#include "platform/line_sink.h"

namespace kelmar {

// The workspace layout puts maps/ and textures/ side by side, so a map's
// textures are the folder `textures` beside the folder holding the map:
// "demo/maps/E1M1.qm" -> "demo/textures", "E1M1.qm" -> "../textures".
std::string TexturesBesideMap(std::string_view mapPath);

// Whether `path` names a folder that can be listed.
bool FolderReadable(const std::string& path);

// The texture folder a marked picture of `mapPath` is drawn with: `given`
// (--textures) when there is one, else the folder beside the map when it can
// be read, else "" (drawn without textures). nullopt, after one line on
// `err` naming `program`, when the given folder cannot be read.
std::optional<std::string> TextureFolderFor(std::string_view program, const std::optional<std::string>& given,
                                            std::string_view mapPath, const LineSink& err);

// Whether an argument given apart as an option's value looks like an option
// itself ("--textures", "--", "-o"): then the value was most likely left out.
// "-" (standard output) and negative numbers ("-16,0,32,32") are values.
bool LooksLikeOption(std::string_view arg);

// An option's value given inline: "--name=VALUE" becomes "--name" in place
// and VALUE is returned; any other argument, a short option included, stays
// as it is and gives nullopt.
std::optional<std::string> TakeInlineValue(std::string& arg);

// The value given apart after the option list[i], with i moved past it.
// nullopt when list[i] is the last argument, or when the next one looks like
// an option: then it is the value most likely left out, *mistaken gets it
// and i stays.
std::optional<std::string> NextValue(const std::vector<std::string>& list, size_t& i,
                                     std::optional<std::string>* mistaken);

// The entries of a folder as paths, "." and ".." left out; none when it
// cannot be listed.
std::vector<std::string> EntriesOf(const std::string& folder);

// What every program answers before its own work: an argument problem (one
// line on standard error pointing at --help, status 2), then --help (the
// usage lines) or --version (status 0). nullopt: go on with the work.
std::optional<int> AnswerBeforeWork(std::string_view program, const std::optional<std::string>& problem,
                                    bool help, bool version, std::span<const char* const> usage,
                                    const LineSink& out, const LineSink& err);

// The exit status for an output that could not be written: 2 when it was
// standard output (a failed stream, as for every program's report), 1 when
// it was a file.
int OutputFailureStatus(std::string_view outputPath);

// A whole argument as a decimal integer: optional '-', then digits only,
// within the 64-bit range. Anything else is nullopt.
std::optional<int64_t> ParseWholeInteger(std::string_view text);

// "X,Y,W,H" as a world rectangle (the --region of kelmar-render and
// kelmar-diff): an Int corner and a size of at least one pixel, or nullopt.
std::optional<WorldRect> ParseRegionText(const std::string& text);

}  // namespace kelmar
