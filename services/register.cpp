#include "services/register.h"

#include "engine/content/content.h"
#include "services/AudioSources.h"
#include "services/BlackArea.h"

void register_service_types() {
    engine::TypeBuilder<BlackArea>("BlackArea");
    engine::TypeBuilder<AudioSources>("AudioSources");
}
