#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QString>

// The maker of a part the program loads as a module, by its Qt plugin interface
// `Factory`: linked in as a static plugin (tests, tools, benchmarks), or else from the
// module at `modulePath` (relative to the program's own folder), which stays loaded once
// loaded. Empty, with `problem` set to the module's path and why, when the module is
// missing or holds another plugin (`notThisModule`).
template <class Factory>
Factory *pluginFactory(const QString &modulePath, const QString &notThisModule, QString &problem)
{
    for (QObject *instance : QPluginLoader::staticInstances()) {
        if (auto *factory = qobject_cast<Factory *>(instance))
            return factory;
    }
    const QString path = QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + modulePath);
    QPluginLoader module(path);
    if (auto *factory = qobject_cast<Factory *>(module.instance()))
        return factory;
    problem = QDir::toNativeSeparators(path) + QStringLiteral(": ")
        + (module.isLoaded() ? notThisModule : module.errorString());
    return nullptr;
}
