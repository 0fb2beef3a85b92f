#include "archer/ShotRecorder.h"

float ShotRecord::FlightSeconds() const {
    return flown.size() < 2 ? 0.0f : static_cast<float>(flown.size() - 1) * kStepSeconds;
}

glm::vec3 ShotRecorder::Tip() const {
    const engine::Object* tip = object().child(0);
    return tip ? tip->position() : object().position();
}

void ShotRecorder::Begin(std::vector<glm::vec3> predicted, std::string predictedName, float predictedMetres) {
    ShotRecord record;
    record.number = last.number + 1;
    record.predicted = std::move(predicted);
    record.predictedName = std::move(predictedName);
    record.predictedMetres = predictedMetres;
    last = std::move(record);
    recording_ = true;
}

// Before the step: the tip where the previous step left it (the launch pose at the first).
void ShotRecorder::on_fixed_update() {
    if (!recording_ || last.finished) return;
    if (last.flown.size() >= ShotRecord::kMaxSamples) {
        last.finished = true;
        recording_ = false;
        return;
    }
    last.flown.push_back(Tip());
}

void ShotRecorder::Hit(glm::vec3 point, const std::string& name, float metres) {
    if (!recording_ || last.finished) return;
    last.flown.push_back(point);
    last.hit = true;
    last.hitPoint = point;
    last.hitName = name;
    last.hitMetres = metres;
    last.finished = true;
    recording_ = false;
}

// An arrow that met nothing: its flight ends with it.
void ShotRecorder::on_destroy() {
    if (!recording_) return;
    last.finished = true;
    recording_ = false;
}
