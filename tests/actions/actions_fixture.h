#pragma once

// The actions over real parts (see StandInStateTest), with recorded
// dialogs and a started core.
#include "tests/support/async.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/database/database.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

class ActionsTest : public StandInStateTest<RecordingPresenter> {
protected:
    // A container over the stand-in core reading `scenario`, and the core
    // started through the core action. Every test starts here.
    void startCore(const QByteArray &scenario = "{}") {
        makeContainer(scenario);
        await(core()->startCore());
        ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    }

    std::shared_ptr<SetupAction> setup() { return container->controller(setupActionProvider); }
    std::shared_ptr<CoreAction> core() { return container->controller(coreActionProvider); }

    // Two groups over two proxies and a rule set never fetched yet, much as
    // the stand-in core runs by default.
    static constexpr QByteArrayView kProfileText =
        "proxies:\n"
        "  - {name: DIRECT-A, type: direct}\n"
        "  - {name: DIRECT-B, type: direct}\n"
        "proxy-groups:\n"
        "  - {name: Proxy, type: select, proxies: [DIRECT-A, DIRECT-B]}\n"
        "  - {name: Auto, type: url-test, proxies: [DIRECT-A, DIRECT-B]}\n"
        "rule-providers:\n"
        "  rules-ads: {type: http, behavior: domain, path: ./rules/ads.yaml,\n"
        "              url: 'https://rules.example.test/ads.yaml'}\n"
        "rules:\n"
        "  - RULE-SET,rules-ads,REJECT\n"
        "  - MATCH,Proxy\n";

    // Stores profiles (with the configuration above for each id in `withFile`).
    void putProfiles(const QList<Profile> &list, const QList<qint64> &withFile = {}) {
        for (qint64 id : withFile) {
            const QString path = appPath().getProfilePath(id);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(kProfileText.toByteArray());
        }
        auto profiles = container->controller(profilesProvider);
        for (const Profile &p : list)
            profiles->put(p);
        await(drainDatabaseWrites());
        ASSERT_TRUE(spinUntil([&] { return container->read(profilesProvider).size() == list.size(); }));
    }

    static Profile fileProfile(qint64 id, OrderedMap<QString> selected = {}) {
        return Profile({.id = id,
                        .type = ProfileType::file,
                        .label = QStringLiteral("Profile %1").arg(id),
                        .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration,
                        .selectedMap = selected});
    }

    void setCurrent(std::optional<qint64> id) {
        container->controller(currentProfileIdProvider)->setValue(id);
        drainEvents();
    }

    static QByteArray readFile(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList noticeTexts() const { return presenter->notices; }
};

} // namespace veltrin::test
