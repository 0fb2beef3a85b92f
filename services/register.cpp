/*
 * Maps scene-file names to service behaviours and empties the static references that would
 * otherwise outlast a run.
 */
#include "services/register.h"

#include "engine/content/content.h"
#include "services/AudioSources.h"
#include "services/BlackArea.h"

void register_service_types() {
    engine::TypeBuilder<BlackArea>("BlackArea");
    engine::TypeBuilder<AudioSources>("AudioSources");
}

void reset_service_state() {
    BlackArea::blackAreaAnimator.reset();
    AudioSources::instance.reset();
}
