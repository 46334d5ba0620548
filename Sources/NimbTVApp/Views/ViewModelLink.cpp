#include "ViewModelLink.h"

#include "NimbTVViewModel.h"

NimbTVViewModel *ViewModelLink::get() const
{
    return m_guard ? m_vm : nullptr;
}

bool ViewModelLink::relink(NimbTVViewModel *viewModel)
{
    if (get() == viewModel)
        return false;
    for (const auto &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_guard = viewModel;
    m_vm = viewModel;
    return true;
}
