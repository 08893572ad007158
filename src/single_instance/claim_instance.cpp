#include "single_instance/claim_instance.h"

#include <thread>

namespace kemra::single_instance {

Result<Claim> claim_instance(const std::filesystem::path& data_folder, const std::vector<std::string>& arguments,
    const ClaimTimings& timings)
{
    auto started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> closing_since;
    Claim claim;
    while (true) {
        claim.lock = KEMRA_TRY(InstanceLock::try_acquire(data_folder));
        if (claim.lock)
            return claim;
        // A program that said it is closing is not asked again: it may take
        // a while to go, and only its lock tells when it has.
        if (!closing_since) {
            claim.answer = hand_over(data_folder, arguments);
            if (claim.answer == HandOver::Shown)
                return claim;
            if (claim.answer == HandOver::Closing)
                closing_since = std::chrono::steady_clock::now();
        }
        auto now = std::chrono::steady_clock::now();
        bool waited_enough = closing_since ? now - *closing_since >= timings.closing_wait
                                           : claim.answer == HandOver::NoBus || now - started >= timings.answer_wait;
        if (waited_enough)
            return claim;
        std::this_thread::sleep_for(timings.poll);
    }
}

}
