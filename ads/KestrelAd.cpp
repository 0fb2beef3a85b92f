#include "ads/KestrelAd.h"

void KestrelAd::ShowKestrelAd() {
    start_routine("KestrelAdRoutine", KestrelAdRoutine());
}

engine::Routine KestrelAd::KestrelAdRoutine() {
    co_await engine::next_frame();
}
