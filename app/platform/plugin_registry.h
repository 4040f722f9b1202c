#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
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
        m_facilities[name] = Entry{std::make_shared<Made>(std::static_pointer_cast<void>(facility)), &typeid(T)};
    }

    // Made by make at the first get, on the thread that asks: for a facility whose making costs
    // start-up time and that nothing uses before the first screen.
    template<class T>
    void addLazy(const QString& name, std::function<std::shared_ptr<T>()> make)
    {
        m_facilities[name] = Entry{std::make_shared<Made>([make = std::move(make)] {
                                       return std::static_pointer_cast<void>(make());
                                   }),
            &typeid(T)};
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
        return std::static_pointer_cast<T>(it->second.made->get());
    }

    bool contains(const QString& name) const { return m_facilities.count(name) != 0; }
    QStringList names() const;

private:
    // A facility, or how to make it at the first get.
    class Made
    {
    public:
        explicit Made(std::shared_ptr<void> facility) : m_facility(std::move(facility)) {}
        explicit Made(std::function<std::shared_ptr<void>()> make) : m_make(std::move(make)) {}
        std::shared_ptr<void> get()
        {
            if (m_make)
                std::call_once(m_once, [this] { m_facility = m_make(); });
            return m_facility;
        }

    private:
        std::once_flag m_once;
        std::function<std::shared_ptr<void>()> m_make;
        std::shared_ptr<void> m_facility;
    };
    struct Entry {
        std::shared_ptr<Made> made;
        const std::type_info* type;
    };
    std::map<QString, Entry> m_facilities;
};

// Registers this platform's implementations, in the order of facilityNames().
void registerPlugins(PluginRegistry& registry);
