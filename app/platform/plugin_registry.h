#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>

// Platform facilities registered by name before any screen exists; the app takes them from
// here and tests fill a registry with fakes.
class PluginRegistry
{
public:
    // The facility names, in registration order.
    static const QStringList& facilityNames();

    template<class T>
    void add(const QString& name, std::shared_ptr<T> facility)
    {
        m_facilities[name] = Entry{std::static_pointer_cast<void>(facility), &typeid(T)};
    }

    template<class T>
    std::shared_ptr<T> get(const QString& name) const
    {
        auto it = m_facilities.find(name);
        if (it == m_facilities.end())
            throw std::runtime_error(
                QStringLiteral("The platform facility \"%1\" is not registered").arg(name).toStdString());
        if (*it->second.type != typeid(T))
            throw std::runtime_error(
                QStringLiteral("The platform facility \"%1\" has another type").arg(name).toStdString());
        return std::static_pointer_cast<T>(it->second.facility);
    }

    bool contains(const QString& name) const { return m_facilities.count(name) != 0; }
    QStringList names() const;

private:
    struct Entry {
        std::shared_ptr<void> facility;
        const std::type_info* type;
    };
    std::map<QString, Entry> m_facilities;
};

// Registers this platform's implementations, in the order of facilityNames().
void registerPlugins(PluginRegistry& registry);
