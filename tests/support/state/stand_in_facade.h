#pragma once

// The core as the state tests meet it: a core service that launches the
// stand-in core (built beside the tests) on a pipe of its own, the core
// facade over that service, and a state container that hands the facade to
// the actions.
#include "tests/support/async.h"
#include "tests/support/core/counting_launcher.h"
#include "tests/support/stand_in.h"
#include "tests/support/state/empty_store.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_launch.h"
#include "veltrin/core/core_service.h"
#include "veltrin/state/core_handler_cell.h"

#include <memory>

namespace veltrin::test {

// The service and the facade over it; the core starts when the facade (or
// an action through it) asks. Small stand-ins take the place of the bundled
// geodata files seeded before the core's init.
struct StandInFacade {
    StandInFacade() : launcher(std::make_shared<CountingCoreLauncher>()) {
        const QString pipe = freshPipeName();
        service = std::make_unique<CoreService>(
            CoreService::Parts{.resolver = std::make_shared<FixedCoreLauncherResolver>(launcher),
                               .transportFactory = [pipe] { return IpcCoreTransport::create(pipe); },
                               .timeouts = {},
                               .events = nullptr});
        controller = std::make_unique<CoreController>(
            *service, [](const QString &name) { return QByteArrayLiteral("geodata ") + name.toUtf8(); });
    }

    // A container whose actions reach the core through this facade.
    std::unique_ptr<StateContainer> makeContainer(std::vector<CellOverride> overrides = {}) const {
        overrides.push_back(coreHandlerProvider.overrideWithValue(controller.get()));
        return std::make_unique<StateContainer>(std::move(overrides));
    }

    // Ends the core's session, if one runs; a failing close is of no
    // interest to a test that is over.
    void close() {
        try {
            await(service->close().result());
        } catch (...) {
        }
    }

    std::shared_ptr<CountingCoreLauncher> launcher;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
};

} // namespace veltrin::test
