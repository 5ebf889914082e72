#pragma once

#include "xtra/DXPropertyPage.h"

// The recorder's page in the property inspector: its recording settings, volumes and time
// limit, with the choices the recorder's property writes understand.
class TDXTaperProperties : public TDXPropertyPage {
public:
    static void GetPageInfo(TDXPropertyPageInfo& info);
    void DeclareProperties() override;
};
