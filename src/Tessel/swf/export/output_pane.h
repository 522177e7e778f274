#pragma once
// How exports reach the Output pane: the application installs a sink over
// its Output bar; tests install one that records. Without a sink nothing
// is shown.

class IOutputPaneSink {
public:
    virtual ~IOutputPaneSink() = default;
    // Empties the pane's text.
    virtual void ClearAll() = 0;
    // Shows (non-zero) or hides the Output bar.
    virtual void ShowBar(int show) = 0;
};

void SetOutputPaneSink(IOutputPaneSink* sink);
IOutputPaneSink* GetOutputPaneSink();
void ClearOutputPane();
void ShowOutputBar();
