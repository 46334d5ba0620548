#pragma once
// How the world benchmark hosts start: the real view model on an empty
// library, the catalog file placed as its offline cache, in English, the
// catalog loaded. Header-only.

#include "BenchHostSupport.h"
#include "BenchSearchSupport.h"
#include "NimbTVViewModel.h"
#include "NimbViewModelServices.h"
#include "TVChromeUIState.h"
#include "TVWorldController.h"

#include <QTemporaryDir>

#include <cstdio>
#include <memory>

struct BenchWorldHost
{
    std::unique_ptr<NimbViewModelServices> services;
    NimbTVViewModel *vm = nullptr; // null when the start failed
    int failure = 0;               // the exit code then: 2 unreadable catalog, 1 not loaded
};

// Starts the view model in `dir` on the catalog at `catalogPath`; on failure
// says why on stderr after `program`. `hideSidebar` hides the sidebar before
// the catalog loads (the stage's views alone, as the atlas shows).
inline BenchWorldHost benchWorldHost(const QTemporaryDir &dir, const QString &catalogPath, const char *program,
                                     bool hideSidebar)
{
    BenchWorldHost host;
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    if (!benchPlaceWorldCache(catalogPath, scratch)) {
        std::fprintf(stderr, "%s: unreadable --catalog\n", program);
        host.failure = 2;
        return host;
    }
    const QString library = dir.filePath(QStringLiteral("library/library.json"));
    nimbWriteLibrary(library, nimbOfflineLibrary({}));
    host.services = std::make_unique<NimbViewModelServices>(library, scratch);
    NimbTVViewModel &vm = *host.services->makeViewModel();
    vm.storeLanguage(NimbLanguage::en);
    if (hideSidebar)
        vm.chrome()->setSidebarVisible(false);
    vm.world()->loadCachedWorldCatalogSilently();
    if (!benchWaitFor([&] { return vm.world()->worldCatalog().has_value(); }, 120)) {
        std::fprintf(stderr, "%s: the catalog did not load\n", program);
        host.failure = 1;
        return host;
    }
    host.vm = &vm;
    return host;
}
