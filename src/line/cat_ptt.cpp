#include "line/cat_ptt.h"

#include <cstdint>
#include <utility>

#include "line/cat_advice.h"
#include "line/hamlib_rig.h"
#include "line/rigctld_link.h"
#include "pc/user_error.h"

namespace line {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto notSoon = std::chrono::hours(1);  // nothing to ask of the rig

}  // namespace

// What the loop asks of the worker and what the worker found, under `mutex`. The link is the
// worker's alone once it runs.
struct CatPtt::Shared {
    std::string name;
    std::unique_ptr<RigLink> link;
    std::mutex mutex;
    std::condition_variable changed;
    const safety::KeyingRegistration* keying = nullptr;  // told of each key and release

    bool wanted = false;
    std::uint64_t asked = 0;  // requests made
    std::uint64_t done = 0;   // of them, carried out
    bool stopping = false;
    bool finished = false;

    bool open = true;
    std::string failure;
    std::optional<bool> confirmed;
    bool releasedByRig = false;  // since the last request
    bool busy = false;
    Clock::time_point busySince;

    void tellKeyed(bool keyed) const {
        if (keying) keying->setKeyed(keyed);
    }
    void lose(std::string why) {
        open = false;
        wanted = false;  // taken as released: keyed again only when asked again
        failure = std::move(why);
        confirmed.reset();
    }
    // Runs `call` on the link with the lock let go, marked busy for status().
    template <typename Call>
    auto outside(std::unique_lock<std::mutex>& lock, Call call) {
        busy = true;
        busySince = Clock::now();
        lock.unlock();
        auto result = call();
        lock.lock();
        busy = false;
        changed.notify_all();
        return result;
    }
};

namespace {

void work(const std::shared_ptr<CatPtt::Shared>& s) {
    std::unique_lock lock(s->mutex);
    auto nextCheck = Clock::now() + notSoon;
    auto nextReopen = Clock::now() + CatPtt::reopenInterval;
    for (;;) {
        s->changed.wait_until(lock, s->open ? nextCheck : nextReopen,
                              [&] { return s->stopping || s->asked != s->done; });
        if (s->stopping) {
            s->done = s->asked;
            if (s->open && s->outside(lock, [&] { return s->link->setPtt(false); }))
                s->tellKeyed(false);
            s->finished = true;
            s->changed.notify_all();
            return;
        }
        const auto now = Clock::now();
        if (!s->open) {
            s->done = s->asked;  // nothing is keyed while the link is down
            if (now < nextReopen) continue;
            nextReopen = now + CatPtt::reopenInterval;
            const std::string problem = s->outside(lock, [&] {
                std::string why = s->link->open();
                if (why.empty() && !s->link->setPtt(false)) why = s->link->error();
                return why;
            });
            if (!problem.empty()) {
                s->failure = problem;
                continue;
            }
            s->open = true;
            s->failure.clear();
            s->confirmed = false;
            s->tellKeyed(false);
            nextCheck = Clock::now() + notSoon;
            continue;
        }
        if (s->asked != s->done) {
            const bool wanted = s->wanted;
            const std::uint64_t request = s->asked;
            if (wanted) s->tellKeyed(true);
            const bool taken = s->outside(lock, [&] { return s->link->setPtt(wanted); });
            s->done = request;
            s->changed.notify_all();
            if (!taken) {
                s->lose(s->link->error());
                continue;
            }
            if (!wanted) s->tellKeyed(false);
            s->confirmed = wanted;
            nextCheck = now;  // asked at once whether it did
        }
        if (Clock::now() < nextCheck) continue;
        // While keyed the rig is asked again and again, so that a link that drops is found.
        nextCheck = Clock::now() +
                    (s->wanted ? std::chrono::duration_cast<Clock::duration>(CatPtt::checkInterval)
                               : notSoon);
        const auto state = s->outside(lock, [&] { return s->link->ptt(); });
        if (!state && !s->link->error().empty()) {
            s->lose(s->link->error());
        } else if (state) {
            s->confirmed = *state;
            // Released by something else (the keying guardian, another program, the rig's own
            // timer): taken as released until it is asked again.
            if (s->wanted && !*state && s->asked == s->done) {
                s->wanted = false;
                s->releasedByRig = true;
                s->tellKeyed(false);
            }
        }
    }
}

}  // namespace

CatPtt::CatPtt(int model, std::string device, std::optional<int> baud)
    : model_(model), device_(std::move(device)), shared_(std::make_shared<Shared>()) {
    if (model_ == networkRigModel) {
        if (device_.empty()) device_ = "127.0.0.1:4532";  // rigctld's own default
        shared_->link = std::make_unique<RigctldLink>(device_, name());
    } else {
        shared_->link = std::make_unique<HamlibRig>(model_, device_, baud, name());
    }
    shared_->name = name();
    RigLink& link = *shared_->link;
    if (!link.open().empty())
        throw pc::UserError(
            withAdvice(link.error(), catOpenAdvice(model_, device_, link.errorCode())));
    if (!link.setPtt(false)) {
        const std::string why = link.error().substr(link.error().find(": ") + 2);
        throw pc::UserError(withAdvice(name() + ": PTT cannot be released: " + why,
                                       catPttAdvice(model_, link.errorCode())));
    }
    shared_->confirmed = false;
    safety::GuardianRelease guardian;
    if (model_ == networkRigModel) {
        guardian = safety::GuardianRelease::rigctld(device_);
    } else {
        guardian = safety::GuardianRelease::hamlibRig(model_, device_, baud.value_or(0));
    }
    keying_.emplace(
        &CatPtt::releaseAtCrash, this, [this] { set(false); }, guardian);
    shared_->keying = &*keying_;
    worker_ = std::thread(work, shared_);
}

// The worker releases and ends; one held up in a rig's call past the bound is left to end on
// its own (what it uses is its own), and the keying guardian still holds the release.
CatPtt::~CatPtt() {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->changed.notify_all();
    const bool finished =
        shared_->changed.wait_for(lock, std::chrono::seconds(3), [&] { return shared_->finished; });
    shared_->keying = nullptr;
    lock.unlock();
    if (finished) {
        worker_.join();
    } else {
        worker_.detach();
    }
}

std::string CatPtt::name() const {
    return "CAT of rig " + std::to_string(model_) + (device_.empty() ? "" : " at " + device_);
}

bool CatPtt::set(bool keyed) {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->open) return !keyed;
    shared_->wanted = keyed;
    shared_->releasedByRig = false;
    ++shared_->asked;
    shared_->changed.notify_all();
    return true;
}

bool CatPtt::reopen() {
    const std::lock_guard lock(shared_->mutex);
    failure_ = shared_->failure;
    return shared_->open;
}

PttKey::Status CatPtt::status() {
    const std::lock_guard lock(shared_->mutex);
    failure_ = shared_->failure;
    return {.lost = !shared_->open,
            .slow = shared_->busy && Clock::now() - shared_->busySince >= slowAfter,
            .confirmed = shared_->confirmed,
            .releasedByRig = shared_->releasedByRig};
}

void CatPtt::releaseAtCrash(const void* ptt) noexcept {
    static_cast<const CatPtt*>(ptt)->shared_->link->releaseAtCrash();
}

}  // namespace line
