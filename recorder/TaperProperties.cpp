/*
 * Describes the recorder's inspector page by tying it to the TQuillonTaper class and declaring its
 * editable properties on top of those of the base page.
 */
#include "recorder/TaperProperties.h"

#include "recorder/QuillonTaperUnit.h"

void TDXTaperProperties::GetPageInfo(TDXPropertyPageInfo& info) {
    info.AssetClass = &TDXClassOf<TQuillonTaper>::Instance;
    info.PageName = "Taper";
}

void TDXTaperProperties::DeclareProperties() {
    TDXPropertyPage::DeclareProperties();
    // The choices travel as one string of quoted values separated by commas, hence the escaped
    // quotes.
    AddStringProperty("AudioChannel", "channels", "\"mono\",\"stereo\"", false);
    AddStringProperty("AudioFrequency", "Frequency", "\"8000\",\"11025\",\"22050\",\"44100\"",
                      false);
    AddStringProperty("AudioResolution", "resolution", "\"8 bits\",\"16 bits\"", false);
    AddRangeProperty("LeftVolume", "volume of the left channel", 1, 100, 1, false);
    AddRangeProperty("RightVolume", "volume of the right channel", 1, 100, 1, false);
    AddIntegerProperty("RecordTimeLimit", "Max duration of the record (in milliseconds)", false);
}
