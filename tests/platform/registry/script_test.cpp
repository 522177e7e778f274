/*
 * Runs registration scripts against a registry tree and checks the keys, values and error messages
 * that result. ApplyRegistryScript works on a tree in memory, and its flag chooses between
 * registering (true) and unregistering (false) with the same script. RunRegistryScript does the
 * same on the registry file, which is why only the end of the last test needs a TempRegistry. The
 * sample script names the class id in two places, as a class and as an entry below a category, and
 * the tests follow both.
 */
#include "platform/registry/script.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "support/temp_registry.h"

namespace {

// An effect class's script in the form the plug-ins use.
constexpr const char* kEffectScript = R"(
HKCR
{
	Tessel.Sample.1 = s 'Sample Class'
	{
		CLSID = s '{67542D72-BE52-437E-89A1-F5800917EF63}'
	}
	Tessel.Sample = s 'Sample Class'
	{
		CLSID = s '{67542D72-BE52-437E-89A1-F5800917EF63}'
		CurVer = s 'Tessel.Sample.1'
	}
	NoRemove CLSID
	{
		ForceRemove {67542D72-BE52-437E-89A1-F5800917EF63} = s 'Sample Class'
		{
			ProgID = s 'Tessel.Sample.1'
			VersionIndependentProgID = s 'Tessel.Sample'
			ForceRemove 'Programmable'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			val AppID = s '%APPID%'
			'TypeLib' = s '{729BB9FC-6EE6-48A8-97CE-BDBCAB3E23B8}'
		}
	}
	NoRemove CLSID
	{
		NoRemove {D35026DC-C7E9-4193-B680-7E18FCDDE09B}
		{
			ForceRemove {67542D72-BE52-437E-89A1-F5800917EF63} = d '2'
		}
	}
	NoRemove AppID
	{
		'%APPID%' = s 'It''s 100%% sample'
		'Sample.DLL'
		{
			val AppID = s '%APPID%'
		}
	}
}
)";

// The names stand without the percent signs that surround them in the script, so %MODULE% is
// looked up as MODULE.
const RegistryReplacements kReplacements = {{"MODULE", "/opt/tessel/libsample.so"},
                                            {"APPID", "{8105BA2D-999E-43B2-94B8-EE91E7437B43}"}};

TEST(RegistryScript, RegistersKeysValuesAndCategoryEntry) {
    RegistryTree tree;
    std::string error;
    // The script opens NoRemove CLSID twice; the second block adds to the key the first one made,
    // so the class and its category entry both exist afterwards.
    ASSERT_EQ(ApplyRegistryScript(tree, kEffectScript, kReplacements, true, &error), S_OK) << error;
    const char* cls = "CLSID\\{67542D72-BE52-437E-89A1-F5800917EF63}";
    const RegistryKey* key = tree.Find(RegistryRoot::ClassesRoot, cls);
    ASSERT_NE(key, nullptr);
    // A value written straight after a key's name becomes the key's default value, found under the
    // empty name; "val" gives a named one such as AppID.
    EXPECT_EQ(std::get<std::string>(key->FindValue("")->data), "Sample Class");
    EXPECT_EQ(std::get<std::string>(key->FindValue("AppID")->data), "{8105BA2D-999E-43B2-94B8-EE91E7437B43}");
    const RegistryKey* server = tree.Find(RegistryRoot::ClassesRoot, std::string(cls) + "\\InprocServer32");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(std::get<std::string>(server->FindValue("")->data), "/opt/tessel/libsample.so");
    EXPECT_EQ(std::get<std::string>(server->FindValue("ThreadingModel")->data), "Apartment");
    EXPECT_NE(tree.Find(RegistryRoot::ClassesRoot, std::string(cls) + "\\Programmable"), nullptr);
    const RegistryKey* entry = tree.Find(
        RegistryRoot::ClassesRoot, "CLSID\\{D35026DC-C7E9-4193-B680-7E18FCDDE09B}\\{67542D72-BE52-437E-89A1-F5800917EF63}");
    ASSERT_NE(entry, nullptr);
    // The number is quoted in the script, d '2', and still stored as a DWORD.
    EXPECT_EQ(std::get<DWORD>(entry->FindValue("")->data), 2u);
    const RegistryKey* appId = tree.Find(RegistryRoot::ClassesRoot, "AppID\\{8105BA2D-999E-43B2-94B8-EE91E7437B43}");
    ASSERT_NE(appId, nullptr);
    // Two quotes inside a quoted string give one, and %% gives one percent sign: 'It''s 100%%
    // sample' becomes It's 100% sample.
    EXPECT_EQ(std::get<std::string>(appId->FindValue("")->data), "It's 100% sample");
}

// Unregistering takes away the script's keys except those marked NoRemove. CLSID, AppID and the
// category are shared with other plug-ins, so removing them would unregister those as well.
TEST(RegistryScript, UnregisteringKeepsNoRemoveKeysAndOthersEntries) {
    RegistryTree tree;
    // Another plug-in's category entry and class stay.
    tree.Create(RegistryRoot::ClassesRoot, "CLSID\\{D35026DC-C7E9-4193-B680-7E18FCDDE09B}\\{OTHER}")
        ->SetValue("", DWORD{1});
    tree.Create(RegistryRoot::ClassesRoot, "CLSID\\{OTHER}");
    ASSERT_EQ(ApplyRegistryScript(tree, kEffectScript, kReplacements, true), S_OK);
    // Something registered later below a ForceRemove key goes with it.
    tree.Create(RegistryRoot::ClassesRoot, "CLSID\\{67542D72-BE52-437E-89A1-F5800917EF63}\\Extra");
    ASSERT_EQ(ApplyRegistryScript(tree, kEffectScript, kReplacements, false), S_OK);

    EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, "CLSID\\{67542D72-BE52-437E-89A1-F5800917EF63}"), nullptr);
    EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, "Tessel.Sample"), nullptr);
    EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, "Tessel.Sample.1"), nullptr);
    EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, "AppID\\Sample.DLL"), nullptr);
    EXPECT_NE(tree.Find(RegistryRoot::ClassesRoot, "AppID"), nullptr);
    EXPECT_NE(tree.Find(RegistryRoot::ClassesRoot, "CLSID\\{OTHER}"), nullptr);
    const RegistryKey* category = tree.Find(RegistryRoot::ClassesRoot, "CLSID\\{D35026DC-C7E9-4193-B680-7E18FCDDE09B}");
    ASSERT_NE(category, nullptr);
    // Only this script's own entry has left the category; the one made by hand above remains.
    ASSERT_EQ(category->Subkeys().size(), 1u);
    EXPECT_EQ(category->Subkeys()[0]->Name(), "{OTHER}");

    // Unregistering what is not there is not an error.
    EXPECT_EQ(ApplyRegistryScript(tree, kEffectScript, kReplacements, false), S_OK);
}

TEST(RegistryScript, ForceRemoveReplacesOldContents) {
    RegistryTree tree;
    // ForceRemove acts while registering too: the old key goes with its subkeys before the new one
    // is written, so a leftover of an earlier installation doesn't survive.
    tree.Create(RegistryRoot::ClassesRoot, "CLSID\\{67542D72-BE52-437E-89A1-F5800917EF63}\\Stale");
    ASSERT_EQ(ApplyRegistryScript(tree, kEffectScript, kReplacements, true), S_OK);
    EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, "CLSID\\{67542D72-BE52-437E-89A1-F5800917EF63}\\Stale"), nullptr);
    // Delete on a key that doesn't exist is no error. Here Keep is just a key's name, and 0x10
    // shows that numbers may be hexadecimal: 16.
    EXPECT_EQ(ApplyRegistryScript(tree, "HKCU { Delete Gone Keep = d 0x10 }", {}, true), S_OK);
    EXPECT_EQ(std::get<DWORD>(tree.Find(RegistryRoot::CurrentUser, "Keep")->FindValue("")->data), 16u);
}

TEST(RegistryScript, ErrorsNameTheLineAndChangeNothing) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"HKLM { A }", "line 1: unknown root 'HKLM'"},
        {"HKCR A", "line 1: expected '{'"},
        {"HKCR {\n A = s 'x'\n", "line 3: missing '}'"},
        {"HKCR {\n A = s 'unclosed }", "line 2: unclosed quote"},
        {"HKCR { A = s '%NOPE%' }", "line 1: no replacement for %NOPE%"},
        {"HKCR { A = s '%MODULE' }", "line 1: unclosed '%'"},
        {"HKCR { A = d 'four' }", "line 1: bad DWORD 'four'"},
        {"HKCR { A = b '00' }", "line 1: unsupported value type 'b'"},
        {"HKCR { 'a\\b' }", "line 1: bad key name 'a\\b'"},
        {"HKCR { = s 'x' }", "line 1: missing key name"},
        {"HKCR { A { val = s 'x' } }", "line 1: expected '='"},
    };
    for (const Case& c : cases) {
        RegistryTree tree;
        std::string error;
        EXPECT_EQ(ApplyRegistryScript(tree, c.script, {{"MODULE", "/m.so"}}, true, &error), DISP_E_EXCEPTION)
            << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
    std::string nested = "HKCR {";
    // The 100 keys and the HKCR block open 101 braces, and the next loop closes 101. The script is
    // therefore well formed, and its depth is the only thing left to refuse.
    for (int i = 0; i < 100; ++i) nested += " K {";
    for (int i = 0; i < 101; ++i) nested += " }";
    RegistryTree tree;
    std::string error;
    EXPECT_EQ(ApplyRegistryScript(tree, nested, {}, true, &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error, "line 1: keys nested too deep");

    TempRegistry temp;
    ASSERT_EQ(RunRegistryScript("HKCR { Good = s '1' }", {}, true), S_OK);
    // The first block is complete and the second is not. Bad must still be absent, so the edit is
    // kept only when the whole script succeeds, while Good from the earlier run stays.
    EXPECT_EQ(RunRegistryScript("HKCR { Bad = s '1' } HKCR { ", {}, true), DISP_E_EXCEPTION);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Bad"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Good"));
}

}  // namespace
