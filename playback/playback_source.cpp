#include "playback/playback_source.h"

#include "analysis/cut_script.h"
#include "analysis/trim_all.h"
#include "batch/end_trim.h"
#include "encoder/encoder_version.h"
#include "rules/audio_filter.h"

namespace velmora
{

PlaybackSource playbackSourceFor(const JobSettings& settings, const Plan& plan, int channels,
                                 const std::string& audioStream)
{
    // The conversion resolves the automatic threshold, and trim all's, from the same plan.
    JobSettings resolved = settings;
    if (settings.mode == Mode::trimAll || (trims(settings.mode) && settings.threshold.automatic))
        resolved.threshold = plan.threshold;

    PlaybackSource source;
    if (settings.mode == Mode::trimAll) {
        source.cutGraph =
            cutScript(keptPieces(plan.removed, plan.framesBefore, plan.fade), plan.framesBefore,
                      audioStream.empty() ? "0:a" : audioStream, 0);
        return source;
    }
    // The end modes take the conversion's way to the end's cut. Where the conversion finds the cut
    // by a pass of its own first, playback takes the plan's replay of that pass, so as to start at
    // once.
    Tffinfo described;
    described.samplerate = plan.rate;
    described.channels = channels;
    described.duration.seconds = plan.secondsBefore();
    if (endPathFor(resolved, encoderVersion(), described) == EndPath::analysis) {
        source.filter = endCutFilter(resolved, EndCut{plan.framesAfter, plan.rate, false});
        return source;
    }
    source.filter = audioFilter(resolved);
    return source;
}

} // namespace velmora
