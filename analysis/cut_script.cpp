/*
 * Turns kept pieces into an encoder filter script. The input's timestamps are recounted from its
 * samples, and asegment splits it at each inner piece edge. Each removed segment ends in
 * anullsink, each kept one passes through its fades, and concat joins the kept ones in order.
 * Segments are labelled s0, s1… in stream order, and a kept segment keeps its number as kN. The
 * shared end suffix recounts timestamps again and may resample.
 */
#include "analysis/cut_script.h"

#include "rules/output_format.h"

namespace velmora
{

namespace
{

// The fade-in covers the first fadeIn samples from span.begin and the fade-out the last fadeOut
// samples, e.g. span [600,1000) with fadeOut 50 fades from 950; with neither, anull passes the
// segment through.
std::string fadesOf(const KeptPiece& piece)
{
    std::string fades;
    // afade places its fades by the frames' timestamps, which count samples from the start here.
    if (piece.fadeIn > 0)
        fades += "afade=t=in:ss=" + std::to_string(piece.span.begin) +
                 ":ns=" + std::to_string(piece.fadeIn);
    if (piece.fadeOut > 0)
        fades += std::string(fades.empty() ? "" : ",") +
                 "afade=t=out:ss=" + std::to_string(piece.span.end - piece.fadeOut) +
                 ":ns=" + std::to_string(piece.fadeOut);
    return fades.empty() ? "anull" : fades;
}

} // namespace

std::string cutScript(const std::vector<KeptPiece>& pieces, std::int64_t frames,
                      const std::string& input, int rate)
{
    // The joined stream's timestamps are counted again, so that the encoder's clock is the
    // output's length.
    const std::string end = ",asetpts=N/SR/TB" +
                            (rate > 0 ? ",aresample=" + std::to_string(rate) : std::string()) +
                            "[cut]\n";
    const std::string source = "[" + input + "]";
    // A list that keeps nothing trims to zero samples, and one piece spanning the whole stream
    // needs no split at all.
    if (pieces.empty())
        return source + "atrim=end_sample=0" + end;
    if (pieces.size() == 1 && pieces.front().span == Span{0, frames})
        return source + "anull" + end;

    // The stream as segments: kept pieces and the cuts between them, in order.
    std::string points, outputs, branches, joined;
    int segment = 0;
    std::int64_t at = 0;
    // asegment takes only inner points, so the stream's own edges 0 and frames are dropped, and
    // the result tells the loop whether a cut can still follow.
    auto split = [&](std::int64_t position) {
        if (position <= 0 || position >= frames)
            return false;
        points += (points.empty() ? "" : "|") + std::to_string(position);
        return true;
    };
    auto label = [](int n) { return "[s" + std::to_string(n) + "]"; };
    // E.g. frames 1000 with pieces [100,400) and [600,1000) gives s0 cut, s1 kept, s2 cut, s3
    // kept, points 100|400|600; the end 1000 is not split, so at becomes frames and no trailing
    // cut follows.
    for (const KeptPiece& piece : pieces) {
        if (piece.span.begin > at) { // the cut before this piece
            branches += label(segment) + "anullsink;\n";
            outputs += label(segment++);
            split(piece.span.begin);
        }
        branches += label(segment) + fadesOf(piece) + "[k" + std::to_string(segment) + "];\n";
        joined += "[k" + std::to_string(segment) + "]";
        outputs += label(segment++);
        if (split(piece.span.end))
            at = piece.span.end;
        else
            at = frames;
    }
    if (at < frames) {
        branches += label(segment) + "anullsink;\n";
        outputs += label(segment++);
    }
    // The segments number one more than the split points, while concat counts only the kept
    // pieces.
    return source + "asetpts=N/SR/TB,asegment=samples=" + points + outputs + ";\n" + branches +
           joined + "concat=n=" + std::to_string(pieces.size()) + ":v=0:a=1" + end;
}

std::string cutScriptFor(const Tffinfo& ffinfo, const std::string& outputPath,
                         const std::vector<KeptPiece>& pieces, std::int64_t frames, bool fed)
{
    const int rate =
        outputSampleRate(outputExtension(outputPath), ffinfo.samplerate, !ffinfo.abitrate.empty());
    const std::string input = fed || ffinfo.audiostream.empty() ? "0:0" : ffinfo.audiostream;
    return cutScript(pieces, frames, input, rate);
}

} // namespace velmora
