#include "search/uQueryContext.h"

#include "database/uMainDM.h"

bool TQueryContext::AnyEngineEnabled() const
{
    // In order, stopping at the first: a later engine's unreadable switch
    // fails no run that has an engine before it.
    for (const TQueryEngine &engine : Engines)
        if (engine.Enabled.Value())
            return true;
    return false;
}

TQueryContext QueryContextOf(TdmMain &dm)
{
    TQueryContext context;
    const TPeopleSearchClasses classes = GetPeopleSearchClasses();
    for (size_t i = 0; i < classes.size(); ++i) {
        TQueryEngine engine;
        engine.Index = int(i);
        engine.Name = classes[i].GetName(dm);
        engine.Enabled = TSettingAtStart<bool>::Read([&] { return dm.SearchEngineEnabled(engine.Name); });
        context.Engines.push_back(std::move(engine));
    }
    context.Search = ServiceSettingsOf(dm);
    context.RemoveDuplicates = TSettingAtStart<bool>::Read([&] { return dm.RemoveDuplicates(); });
    context.Log = dm.SearchLog;
    context.Progress = dm.QueryStatus;
    context.Stop = &dm.Aborted;
    return context;
}
