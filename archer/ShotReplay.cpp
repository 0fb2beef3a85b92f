// Notes
// - The side view looks across the shot: at right angles to its line over the ground, from
//   far enough that both paths fit the picture with a margin, so the drop of the arrow and the
//   gap between the drawn and the flown path read at a glance.
// - The replay keeps its own copy of the record, so a new shot cannot change it mid-replay.
// - It runs on real time: the kill cam's slow motion has ended before a record is finished.
#include "archer/ShotReplay.h"

#include <algorithm>
#include <cmath>

#include "archer/HitTables.h"
#include "archer/KillCam.h"
#include "archer/ShowTime.h"
#include "engine/input/input.h"
#include "level/GameManager.h"

namespace {

// A vector with almost no ground length, such as a straight drop, falls back to +z. The result is
// therefore a unit vector, which PlaceCamera needs for its cross product with up.
glm::vec3 Horizontal(glm::vec3 v) {
    v.y = 0.0f;
    const float l = glm::length(v);
    return l > 1e-4f ? v / l : glm::vec3(0.0f, 0.0f, 1.0f);
}

template <class T>
engine::Ref<T> Named(engine::World& world, const char* name) {
    engine::Object* o = world.find(name);
    return o ? engine::Ref<T>(o->get_component<T>()) : engine::Ref<T>();
}

}  // namespace

std::string ShotReplay::InfoText(const ShotRecord& record) {
    // A name that is not in the bone table, such as scenery, is shown as it was recorded.
    std::string what = record.hitName;
    // A bone reads as the part the hit report names ("-----> Head" gives "Head").
    if (const BoneHit* row = FindBoneHit(what)) {
        what = row->reportLine;
        // The 2 skips the "> " itself; a report line without it is used whole.
        if (const std::size_t at = what.find("> "); at != std::string::npos) what = what.substr(at + 2);
    }
    std::string text =
        record.hit ? "Hit " + what + " at " + FormatF1(record.hitMetres) + "m" : std::string("No hit");
    text += "  \u00b7  aimed " + FormatF1(record.predictedMetres) + "m";
    return text;
}

// Time is turned into a fractional sample index. At 0.05 s the index is 2.5, so samples 0, 1 and 2
// are returned, then a point halfway between 2 and 3. At 0 s the first sample comes back twice,
// which still gives the line two points.
std::vector<glm::vec3> ShotReplay::FlownUpTo(const ShotRecord& record, float seconds) {
    const std::vector<glm::vec3>& f = record.flown;
    if (f.empty()) return {};
    const float at = std::max(seconds, 0.0f) / ShotRecord::kStepSeconds;
    const std::size_t whole = static_cast<std::size_t>(at);
    // Past the last step the whole path is returned; this also keeps f[whole + 1] below within the
    // vector.
    if (whole + 1 >= f.size()) return f;
    std::vector<glm::vec3> shown(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(whole) + 1);
    shown.push_back(glm::mix(f[whole], f[whole + 1], at - static_cast<float>(whole)));
    return shown;
}

// Looks up only the references that are empty, so Play can call it again to pick up objects that
// on_start did not find, without replacing those already set.
void ShotReplay::FindParts() {
    engine::World& w = world();
    if (!replayCamera) replayCamera = Named<engine::Camera>(w, "ReplayCamera");
    if (!predictedLine) predictedLine = Named<engine::LineRenderer>(w, "ReplayPredicted");
    if (!flownLine) flownLine = Named<engine::LineRenderer>(w, "ReplayFlown");
    if (!hitMark) hitMark = Named<engine::LineRenderer>(w, "ReplayHitMark");
    if (!replayView) replayView = w.find("ReplayView");
    if (!replayInfo) replayInfo = Named<engine::Text>(w, "ReplayInfo");
}

void ShotReplay::on_start() {
    FindParts();
    if (!replayCamera) engine::log_warning("ShotReplay: no camera \"ReplayCamera\"");
}

// Every refusal comes before any state changes, so a replay that cannot start leaves the view as
// it was.
void ShotReplay::Play() {
    if (playing_) return;
    FindParts();
    const ShotRecord& record = ShotRecorder::last;
    // PlaceCamera takes its direction from the first and last samples, so fewer than two cannot be
    // shown.
    if (!record.finished || record.flown.size() < 2) {
        engine::log_info("ShotReplay: no finished shot to replay");
        return;
    }
    if (const GameManager* gm = GameManager::instance.get(); gm && gm->isAiming) return;
    if (KillCam::PanelOpen(world())) return;
    if (!replayCamera) {
        engine::log_warning("ShotReplay.Play: no camera \"ReplayCamera\"");
        return;
    }
    // The copy has to come before PlaceCamera, the lines and the caption, which all read shown_.
    shown_ = record;
    playing_ = true;
    passed_ = 0.0f;
    // Placed before it is enabled, so the camera does not show a view from its previous position.
    PlaceCamera();
    replayCamera->set_enabled(true);
    if (engine::LineRenderer* line = predictedLine.get()) {
        line->set_points(shown_.predicted);
        line->set_enabled(true);
    }
    if (engine::LineRenderer* line = flownLine.get()) {
        line->set_points(FlownUpTo(shown_, 0.0f));
        line->set_enabled(true);
    }
    // on_update takes a disabled mark as one not yet drawn, so a mark left on from an earlier
    // replay would keep its old place.
    if (engine::LineRenderer* mark = hitMark.get()) mark->set_enabled(false);
    if (engine::Text* info = replayInfo.get()) info->text = InfoText(shown_);
    if (engine::Object* view = replayView.get()) view->set_local_scale(glm::vec3(1.0f));
    // The hit report it was opened from would cover the picture.
    if (engine::Object* report = world().find("Report")) {
        report->set_local_scale(glm::vec3(0.0f));
        // Hiding the report also stops its countdown.
        if (auto* show = report->get_component<ShowTime>()) show->bCountdown = false;
    }
    engine::log_info("replay: shot " + std::to_string(shown_.number) + ", " +
                     std::to_string(shown_.predicted.size()) + " predicted and " +
                     std::to_string(shown_.flown.size()) + " flown points, " + InfoText(shown_));
}

// Does nothing when no replay runs, so on_destroy can call it at any time. Each reference is
// tested because the objects may already be gone by then.
void ShotReplay::Stop() {
    if (!playing_) return;
    playing_ = false;
    if (engine::Camera* camera = replayCamera.get()) camera->set_enabled(false);
    for (engine::LineRenderer* line : {predictedLine.get(), flownLine.get(), hitMark.get()})
        if (line) line->set_enabled(false);
    if (engine::Object* view = replayView.get()) view->set_local_scale(glm::vec3(0.0f));
    engine::log_info("replay: over");
}

void ShotReplay::on_destroy() {
    Stop();
}

void ShotReplay::on_update() {
    auto* input = engine::InputSystem::of(world());
    const bool key = input && input->input().key_pressed(kKey);
    if (!playing_) {
        if (key) Play();
        // Returning here keeps the key press that starts a replay from also stopping it in the
        // same frame.
        return;
    }
    if (key) {
        Stop();
        return;
    }
    passed_ += world().time().unscaled_delta_time;
    // 101 samples make 100 steps of 0.02 s, a flight of 2 s; with the hold of 4 s the replay ends
    // at 6 s.
    const float flight = shown_.FlightSeconds();
    if (engine::LineRenderer* line = flownLine.get()) line->set_points(FlownUpTo(shown_, passed_));
    // The mark waits until the flown line has reached its end, and the enabled test means it is
    // built once per replay.
    if (passed_ >= flight && shown_.hit)
        if (engine::LineRenderer* mark = hitMark.get(); mark && !mark->enabled()) {
            // A diamond round the hit point, in the picture's plane.
            const engine::Object& cam = replayCamera->object();
            // Scaling with distance keeps the mark's apparent size steady: from 50 m away, each
            // corner lies 1 m from the hit point.
            const float size = 0.02f * glm::distance(cam.position(), shown_.hitPoint);
            const glm::vec3 up = cam.rotation() * glm::vec3(0.0f, 1.0f, 0.0f) * size;
            const glm::vec3 right = cam.rotation() * glm::vec3(1.0f, 0.0f, 0.0f) * size;
            const glm::vec3 p = shown_.hitPoint;
            // The first corner is repeated to close the outline.
            mark->set_points({p + up, p + right, p - up, p - right, p + up});
            mark->set_enabled(true);
        }
    if (passed_ >= flight + kHoldSeconds) Stop();
}

// Needs shown_ filled with at least one flown sample and a valid replayCamera; Play checks both
// beforehand.
void ShotReplay::PlaceCamera() {
    std::vector<glm::vec3> all = shown_.predicted;
    all.insert(all.end(), shown_.flown.begin(), shown_.flown.end());
    const glm::vec3 start = shown_.flown.front();
    const glm::vec3 along = Horizontal(shown_.flown.back() - start);
    // For a shot along +z this gives +x, so the camera stands on that side.
    const glm::vec3 side = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), along));
    float lo = 0.0f, hi = 0.0f, bottom = start.y, top = start.y;
    for (const glm::vec3& p : all) {
        // Distance along the shot from its start; it is negative for a point behind the start,
        // which is why lo is tracked too.
        const float d = glm::dot(p - start, along);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    // start.y cancels out, leaving the centre midway between the lowest and highest points.
    const glm::vec3 centre =
        start + along * ((lo + hi) * 0.5f) + glm::vec3(0.0f, (bottom + top) * 0.5f - start.y, 0.0f);
    engine::Camera& camera = *replayCamera;
    const float tan_half = std::tan(glm::radians(camera.field_of_view) * 0.5f);
    const float aspect = std::max(camera.aspect(), 0.1f);
    // The extra metre keeps a short or flat path from filling the picture. Paths spanning 40 m
    // give 20 * 1.15 + 1 = 24 m to each side.
    const float half_width = (hi - lo) * 0.5f * 1.15f + 1.0f;
    const float half_height = (top - bottom) * 0.5f * 1.3f + 1.0f;
    // The field of view is taken as vertical, so the width is divided by the aspect as well. The
    // larger need wins, and 4 m is the closest the camera comes.
    const float distance = std::max({half_height / tan_half, half_width / (tan_half * aspect), 4.0f});
    // A little from above, so the ground near the paths does not fill the lower half.
    const float up = glm::radians(kElevationDegrees);
    // Cosine and sine split the distance between sideways and up, so raising the camera does not
    // change how far it is from the centre. look_at follows because it depends on the new
    // position.
    camera.object().set_position(centre + side * (distance * std::cos(up)) +
                                 glm::vec3(0.0f, distance * std::sin(up), 0.0f));
    camera.object().look_at(centre);
}
