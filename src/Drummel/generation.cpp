/*
 * Builds the bar by measuring the template's button once, sizing the movie from that, then placing
 * and scripting one instance per requested button. Template distances are turned into twips first,
 * and the layout stays in twips until the movie size is computed. Failures travel as WizardError
 * to a single handler, which reports them to the log. The text helpers escape user text for its
 * two destinations, the script and the HTML log.
 */
#include "Drummel/generation.h"

#include "Drummel/library_object.h"
#include "Drummel/strings.h"
#include "Drummel/template_file.h"
#include "Drummel/wizard_error.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"

namespace drummel {

namespace {

// Turns a failed HRESULT into the exception that ends the generation; success codes other than
// S_OK pass.
void Check(HRESULT hr) {
    if (FAILED(hr)) WizardError::ThrowCode(hr);
}

// A null pointer means the run cannot be cancelled.
bool Cancelled(const int* cancel) { return cancel && *cancel != 0; }

}  // namespace

std::string EscapeScriptString(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the backslashes added here are not escaped again: a"b becomes
    // a\"b.
    for (char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\r': escaped += "\\r"; break;
        case '\n': escaped += "\\n"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string EscapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // Where char is signed, the bytes of multibyte UTF-8 characters are negative and would
        // pass for control characters; as unsigned they are 0x80 or more and are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default:
            if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F)
                escaped += "\xEF\xBF\xBD";
            else
                escaped += c;
            break;
        }
    }
    return escaped;
}

std::string ButtonEventText(const std::string& link, const std::string& target) {
    // The quotes round both arguments are written here, so link and target must be escaped: a bare
    // quote or line end in either would break out of its literal.
    return "//{{TESSEL_EVENT\r\non(release)\r\n{\r\n_root.getURL(\"" + EscapeScriptString(link) + "\", \"" +
           EscapeScriptString(target) + "\");\r\n}\r\n//}}TESSEL_EVENT";
}

void AppendSummary(std::string& log, int count) {
    log += WizardString(kStringLineBreak);
    log += FormatWizardString(kStringStatistics, count);
    log += WizardString(kStringLineBreak);
    log += WizardString(kStringPublishHint);
}

bool GenerateNavigationBar(ITSL_Application* application, const GenerationRequest& request, IGenerationLog& log,
                           const int* cancel) {
    try {
        TemplateParameters p = ReadTemplateParameters(request.templatePath);
        const std::string libraryPath = ReplaceExtension(request.templatePath, "zvb");
        const int count = static_cast<int>(request.buttons.size());
        // One step for the scene and one per button: 5 buttons make 6. The Step(true) calls below
        // must keep to this number.
        log.SetRange(count + 1);
        if (Cancelled(cancel)) return false;
        log.LogLine(WizardString(kStringPrepareScene));
        if (Cancelled(cancel)) return false;
        RequirePointer(application, "invalid pointer!");

        // The template gives pixels, at 20 twips each: a margin of 10 becomes 200.
        const double left = p.leftMargin * 20.0, top = p.topMargin * 20.0;
        const double right = p.rightMargin * 20.0, bottom = p.bottomMargin * 20.0;
        const double xDistance = p.xDistance * 20.0, yDistance = p.yDistance * 20.0;

        // This object serves only for measuring; the loop obtains the objects it places by itself.
        const ComPtr<ITSL_Object> library = LoadLibraryObject(libraryPath, true);
        LONG kind = 0;
        CheckResult(library->GetType(&kind));
        ComPtr<ITSL_Rect> bounds;
        // The rectangle is read through the interface that fits the kind, after an Update. Any
        // other kind ends the run with an error naming the file.
        if (kind == TSL_TYPE_BUTTON) {
            ComPtr<ITSL_Button> button;
            CheckResult(library.As(&button));
            CheckResult(button->Update());
            CheckResult(button->GetRect(bounds.Receive()));
        } else if (kind == TSL_TYPE_MOVIECLIP) {
            ComPtr<ITSL_MovieClip> clip;
            CheckResult(library.As(&clip));
            CheckResult(clip->Update());
            CheckResult(clip->GetRect(bounds.Receive()));
        } else {
            WizardError::Throw(FormatWizardString(kStringWrongFileFormat, libraryPath));
        }
        double width = 0, height = 0;
        CheckResult(RequirePointer(bounds.Get(), "invalid pointer!")->GetWidth(&width));
        CheckResult(bounds->GetHeight(&height));
        // Size after zooming, used for both the movie size and the positions, so the two agree.
        const double w = width * p.zoomRate;
        const double h = height * p.zoomRate;

        // Twips to pixels by division: a whole number of twips per pixel
        // stays exact.
        double movieWidth = (left + right + w) / 20.0;
        double movieHeight = (top + bottom + h) / 20.0;
        // The base size holds one button and the margins; each further button adds its size and
        // one distance along the bar. Three buttons of w 1000, distance 200 and side margins of
        // 100 give 60 + 1200 * 2 / 20 = 180 pixels.
        if (request.align == 0)
            movieWidth += (xDistance + w) * (count - 1) / 20.0;
        else
            movieHeight += (yDistance + h) * (count - 1) / 20.0;
        application->SetMovieSize(static_cast<LONG>(movieWidth), static_cast<LONG>(movieHeight));

        // Both objects are shared by all the buttons: the matrix is refilled before each
        // placement, the colour transform is passed on as created.
        ComPtr<ITSL_Matrix> matrix;
        Check(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid()));
        ComPtr<ITSL_ColorTransform> cxform;
        Check(CoCreateInstance(CLSID_TSL_ColorTransform, nullptr, CLSCTX_ALL, ITSL_ColorTransform::iid,
                               cxform.ReceiveVoid()));
        CComBSTR sceneName{std::string_view(WizardString(kStringMainScene))};
        Check(application->AddScene(1, sceneName.Get()));
        Check(application->SetCurScene(1));
        Check(application->put_FrameRate(static_cast<double>(p.frameRate)));
        log.Step(true);

        for (int i = 0; i < count; ++i) {
            const NavigationButton& row = request.buttons[static_cast<std::size_t>(i)];
            // The caption is the user's text, never markup of the log.
            log.LogLine(WizardString(kStringGeneratingButton) + EscapeHtml(row.text));
            const ComPtr<ITSL_Object> object = LoadLibraryObject(libraryPath, false);
            // The caption is set and the object refreshed before the instance is made from it.
            SetObjectText(object.Get(), row.text);
            RefreshObject(object.Get());
            double x, y;
            if (request.align == 0) {
                // x and y are the middle of the button, hence the half sizes. With left 100, w
                // 1000 and distance 200, the centres are 600, 1800 and 3000.
                x = left + i * (w + xDistance) + w * 0.5;
                y = top + h * 0.5;
            } else {
                x = left + w * 0.5;
                y = top + i * (h + yDistance) + h * 0.5;
            }
            // The zoom goes on the diagonal with no skew, and must be the same rate that w and h
            // were scaled by.
            Check(matrix->SetElements(p.zoomRate, 0, 0, p.zoomRate, static_cast<LONG>(x), static_cast<LONG>(y)));
            // A failed placement ends the generation: another instance must
            // not get this button's script.
            LONG position = 0;
            Check(application->CreateInstance(object.Get(), matrix.Get(), cxform.Get(), &position));
            // The script setter below takes no instance, so the new one has to be selected first.
            Check(application->Select(position, VARIANT_FALSE));
            CComBSTR script{std::string_view(ButtonEventText(row.link, row.target))};
            Check(application->put_InstanceActionScript(script.Get()));
            log.Step(true);
            // The button just placed is finished and counted before this check. A cancel seen
            // after the last one still returns false and skips the centring.
            if (Cancelled(cancel)) return false;
        }
        application->SetCurScene(1);
        application->CenterMovie();
        return true;
    } catch (const WizardError& error) {
        // Only WizardError is handled here; other exceptions pass to the caller. The COM pointers
        // have already been released by their destructors.
        log.ShowError(error.what());
        log.Step(false);
        return false;
    }
}

}  // namespace drummel
