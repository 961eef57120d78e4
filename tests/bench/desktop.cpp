#include <algorithm>

#include "bench.hpp"

namespace velka::bench {
namespace {

// Product and baseline take turns, so that both meet the same weather.
constexpr int ROUNDS = 4;
constexpr int SAMPLES_PER_ROUND = 100;
// Long enough for everything that a sample set in motion to have ended.
constexpr auto REST = 25ms;
constexpr auto REST_AFTER_CHORD = 120ms;

class Workplace {
public:
    Workplace() {
        velka_.add_standin("bridge64.exe", "bin/bridge64.exe");
        velka_.write_json("coordinates.json", {{"coordinates", {{"菜单_板件", {1, 1}}}}});
        rig::play(target_.pointer_to({300, 500}));
    }

    [[nodiscard]] const rig::Installation& velka() const { return velka_; }

    [[nodiscard]] rig::Program start_desktop() const {
        const int before = injections();
        auto desktop = velka_.start_desktop();
        if (!rig::eventually(
                [&] { return injections() != before && rig::visible_window("VelkaToast"); }) ||
            !rig::eventually([] { return !rig::visible_window("VelkaToast"); })) {
            throw std::runtime_error("the target was not bound");
        }
        return desktop;
    }

    // From playing `press` until the target gets an event for which `counts` holds.
    void sample(Samples& samples, std::string_view press, std::string_view release, auto counts,
                Clock::duration rest = REST) {
        for (int i = 0; i < SAMPLES_PER_ROUND; ++i) {
            target_.clear();
            const auto start = Clock::now();
            rig::play(press);
            sleep_for(rest);
            const auto arrived = [&] {
                const auto events = target_.events();
                const auto event = std::ranges::find_if(events, counts);
                if (event != events.end()) samples.add(event->time - start);
                return event != events.end();
            };
            if (!rig::eventually(arrived))
                throw std::runtime_error(fmt::format("{} had no effect", press));
            rig::play(release);
            sleep_for(rest);
        }
    }

private:
    [[nodiscard]] int injections() const {
        return split(velka_.read("bin/bridge64.log"), "ENABLE").size();
    }

    rig::Installation velka_;
    rig::Target target_;
};

void report_ratio(std::string_view what, const Samples& velka, const Samples& bare, double most) {
    const double ratio = velka.median() / bare.median();
    report(what, fmt::format("{}, a bare hook {}: {:.2f}x", velka.text(), bare.text(), ratio),
           fmt::format("<= {}x", most), ratio <= most);
}

void measure_keys(Workplace& desk) {
    const auto the_key = [](const rig::InputEvent& event) { return event.key == "J"; };
    const auto an_answer = [](const rig::InputEvent& event) { return event.key != "O"; };
    Samples unbound, bare_unbound, hotkey, bare_hotkey;
    for (int round = 0; round < ROUNDS; ++round) {
        std::optional<rig::Program> hooked(desk.start_desktop());
        desk.sample(unbound, "+J", "-J", the_key);
        desk.sample(hotkey, "+O", "-O", an_answer);
        hooked.emplace(start_baseline({"pass"}));
        desk.sample(bare_unbound, "+J", "-J", the_key);
        hooked.emplace(start_baseline({"answer"}));
        desk.sample(bare_hotkey, "+O", "-O", an_answer);
    }
    report_ratio("an unbound key reaches the target", unbound, bare_unbound, 1.25);
    report_ratio("hotkey O to the first event sent", hotkey, bare_hotkey, 2);
}

// The handler cannot be seen from outside, so this goes further: to the first input of the saved
// action that it queues. No prescribed pause lies before that.
void measure_chord(Workplace& desk) {
    desk.velka().patch_json("hotkeys.json", {{"全局设置", {{"鼠标状态监听间隔", 0.01}}}});
    desk.velka().write("actions/左+右.json",
                       R"({"name": "左+右", "actions": [{"type": "delay", "seconds": 0}]})");
    const auto desktop = desk.start_desktop();
    Samples chord;
    rig::play("+Left");
    sleep_for(REST_AFTER_CHORD);
    desk.sample(
        chord, "+Right", "-Right -Left +Left",
        [](const rig::InputEvent& event) { return event.key == "Ctrl"; }, REST_AFTER_CHORD);
    rig::play("-Left");
    report("a chord to its action's first input", chord.text(), "<= 5 ms", chord.median() <= 5);
}

}  // namespace

void measure_desktop() {
    Workplace desk;
    report_idle("velka-desktop idle", desk.start_desktop().process(), 1, 30);
    measure_keys(desk);
    measure_chord(desk);
}

}  // namespace velka::bench
