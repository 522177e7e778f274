/* The grammar of the Illustrator reader: the header comments, the gradient
   definitions of the setup section and the drawing operators of the script.
   Everything else (prolog procedures, unknown comments and operators) is
   passed over by the error productions. The actions build objects into the
   parse state; an action that finds an operator out of its context stores a
   failure code and aborts the parse, which the reader then throws. */

%define api.pure full
%define api.prefix {aiyy}
%define api.token.prefix {AI_}
%define api.value.type {AiToken}
%define parse.error simple
%parse-param {AiParseState& state}
%lex-param {AiParseState& state}

%code requires {
#include "Tessel/import/ai/ai_parse_state.h"
}

%code {
#include <new>

int aiyylex(AIYYSTYPE* value, AiParseState& state);
void aiyyerror(AiParseState& state, const char* message);

/* Runs an action; a failure it throws becomes the parse's result. */
#define ACT(...)                                              \
    do {                                                      \
        try {                                                 \
            __VA_ARGS__;                                      \
        } catch (const CXMFException& failure) {              \
            state.failure = failure.GetCode();                \
            YYABORT;                                          \
        } catch (const std::bad_alloc&) {                     \
            state.failure = XmfError::OutOfMemory;            \
            YYABORT;                                          \
        }                                                     \
    } while (0)
}

%token NUMBER STRING NAME HEX_LINE MISC_CHAR
%token PS_ADOBE "%!PS-Adobe-" EPSF "EPSF-" END_COMMENTS "%%EndComments" CREATOR "%%Creator:" FOR "%%For:"
%token TITLE "%%Title:" CREATION_DATE "%%CreationDate:" BOUNDING_BOX "%%BoundingBox:"
%token HIRES_BOUNDING_BOX "%%HiResBoundingBox:" EOF_COMMENT "%%EOF" BEGIN_PROLOG "%%BeginProlog"
%token END_PROLOG "%%EndProlog" BEGIN_SETUP "%%BeginSetup" END_SETUP "%%EndSetup"
%token KW_Bn "Bn" KW_Bd "Bd" KW_BD "BD" KW_Bs "%_Bs" BEGIN_GRADIENT "%AI5_BeginGradient: "
%token END_GRADIENT "%AI5_EndGradient"
%token KW_Lb "Lb" KW_Ln "Ln" KW_LB "LB"
%token KW_u "u" KW_U "U" KW_star_u "*u" KW_star_U "*U"
%token KW_A "A" KW_G "G" KW_K "K" KW_X "X" KW_XA "XA" KW_g "g" KW_k "k" KW_x "x" KW_Xa "Xa"
%token KW_d "d" KW_D "D" KW_j "j" KW_J "J" KW_M "M" KW_w "w"
%token KW_XT "XT"
%token KW_m "m" KW_l "l" KW_L "L" KW_c "c" KW_C "C" KW_v "v" KW_V "V" KW_y "y" KW_Y "Y"
%token KW_n "n" KW_N "N" KW_s "s" KW_S "S" KW_f "f" KW_F "F" KW_b "b" KW_B "B" KW_O "O" KW_R "R"
%token KW_Bb "Bb" KW_Bh "Bh" KW_Bg "Bg" KW_BB "BB"
%token KW_To "To" KW_TO "TO" KW_Tp "Tp" KW_TP "TP" KW_Tr "Tr" KW_Tf "Tf" KW_Ts "Ts" KW_Tz "Tz"
%token KW_Ta "Ta" KW_TV "TV" KW_Tm "Tm" KW_Td "Td" KW_Tx "Tx" KW_Tj "Tj" KW_TX "TX" KW_Tk "Tk"
%token KW_Tt "Tt" KW_TA "TA" KW_TC "TC" KW_TW "TW" KW_Ti "Ti" KW_Tq "Tq" KW_Tl "Tl" KW_Tv "Tv"
%token KW_Ty "Ty" KW_TY "TY" KW_TG "TG" KW_Tg "Tg" KW_Xu "Xu" KW_Tc "Tc" KW_Tw "Tw"
%token KW_Tstar "T*" KW_TR "TR" KW_TK "TK" KW_Tplus "T+" KW_Tminus "T-"
%token AI5_FILE "%AI5_File:" BEGIN_RASTER "%AI5_BeginRaster" KW_XI "XI" END_RASTER "%AI5_EndRaster"

%start ai_file

%%

ai_file
    : version_line header_comments "%%EndComments" prolog_items "%%EndProlog" "%%BeginSetup" setup_items
      "%%EndSetup" objects
    ;

header_comments
    : header_comments header_comment
    | %empty
    ;

version_line
    : "%!PS-Adobe-" NUMBER "EPSF-" NUMBER { ACT(state.Document().SetVersions($2.Str(), $4.Str())); }
    | "%!PS-Adobe-" NUMBER { ACT(state.Document().SetVersions($2.Str(), {})); }
    ;

header_comment
    : "%%Creator:" { ACT(state.Document().creator = state.scanner.ReadRestOfLine()); }
    | "%%For:" STRING STRING
        { ACT(state.Document().forFirst = $2.Str().StripParentheses();
              state.Document().forSecond = $3.Str().StripParentheses()); }
    | "%%Title:" STRING { ACT(state.Document().title = $2.Str().StripParentheses()); }
    | "%%CreationDate:" { ACT(state.Document().creationDate = state.scanner.ReadRestOfLine()); }
    | "%%BoundingBox:" NUMBER NUMBER NUMBER NUMBER { ACT(state.Document().SetBounds({$2, $3, $4, $5})); }
    | "%%HiResBoundingBox:" NUMBER NUMBER NUMBER NUMBER { ACT(state.Document().SetBounds({$2, $3, $4, $5})); }
    | error
    ;

prolog_items
    : prolog_items prolog_item
    | %empty
    ;

prolog_item
    : "%%BeginProlog"
    | error
    ;

setup_items
    : setup_items setup_item
    | %empty
    ;

setup_item
    : NUMBER "Bn"
    | "%AI5_BeginGradient: " STRING { ACT(state.BeginGradient($2)); }
    | STRING NUMBER NUMBER "Bd" { ACT(state.SetGradientType($1, $2)); }
    | NUMBER NUMBER NUMBER NUMBER "%_Bs"
        { ACT(state.AddStop(AiColorStyle::Gray, {$1}, nullptr, nullptr, $3, $4)); }
    | NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "%_Bs"
        { ACT(state.AddStop(AiColorStyle::Cmyk, {$1, $2, $3, $4}, nullptr, nullptr, $6, $7)); }
    | NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "%_Bs"
        { ACT(state.AddStop(AiColorStyle::CmykRgb, {$1, $2, $3, $4, $5, $6, $7}, nullptr, nullptr, $9, $10)); }
    | NUMBER NUMBER NUMBER NUMBER STRING NUMBER NUMBER NUMBER NUMBER "%_Bs"
        { ACT(state.AddStop(AiColorStyle::CustomCmyk, {$1, $2, $3, $4}, &$5, &$6, $8, $9)); }
    | NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER STRING NUMBER NUMBER NUMBER NUMBER NUMBER "%_Bs"
        { ACT(state.AddStop(AiColorStyle::CustomCmykRgb, {$1, $2, $3, $4, $5, $6, $7}, &$8, &$9, $12, $13)); }
    | "BD"
    | "%AI5_EndGradient" { ACT(state.EndGradient()); }
    | error
    ;

objects
    : objects object
    | object
    ;

object
    : layer
    | tagged_value
    | lock_setting
    | group
    | compound_marker
    | stroke_color
    | fill_color
    | line_setting
    | path_segment
    | paint_operator
    | overprint_setting
    | gradient_instance
    | text_object
    | raster_section
    | error
    ;

tagged_value
    : NAME STRING "XT"
    ;

lock_setting
    : NUMBER "A"
    ;

layer
    : layer_begin layer_name objects layer_end
    ;

layer_begin
    : NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "Lb"
        { ACT(state.BeginLayer({$1, $2, $3, $4, $5, $6, $7, $8, $9, $10})); }
    ;

layer_end
    : "LB" { ACT(state.EndLayer()); }
    ;

layer_name
    : STRING "Ln" { ACT(state.SetLayerName($1)); }
    ;

group_begin
    : %empty { ACT(state.BeginGroup()); }
    ;

group
    : "u" group_begin objects "U" { ACT(state.EndGroup()); }
    ;

compound_marker
    : "*u" { ACT(state.Add(std::make_unique<CAiCompoundMarker>(1))); }
    | "*U" { ACT(state.Add(std::make_unique<CAiCompoundMarker>(0))); }
    ;

stroke_color
    : NUMBER "G" { ACT(state.Add(std::make_unique<CAiStrokeGray>($1.Real()))); }
    | NUMBER NUMBER NUMBER NUMBER "K"
        { ACT(state.Add(std::make_unique<CAiStrokeCmyk>($1.Real(), $2.Real(), $3.Real(), $4.Real()))); }
    | NUMBER NUMBER NUMBER NUMBER STRING NUMBER "X"
        { ACT(state.Add(std::make_unique<CAiStrokeCustomColor>($1.Real(), $2.Real(), $3.Real(), $4.Real(),
                                                               $5.Str().StripParentheses(), $6.Int()))); }
    | NUMBER NUMBER NUMBER "XA"
        { ACT(state.Add(std::make_unique<CAiStrokeRgb>($1.Real(), $2.Real(), $3.Real()))); }
    ;

fill_color
    : NUMBER "g" { ACT(state.Add(std::make_unique<CAiFillGray>($1.Real()))); }
    | NUMBER NUMBER NUMBER NUMBER "k"
        { ACT(state.Add(std::make_unique<CAiFillCmyk>($1.Real(), $2.Real(), $3.Real(), $4.Real()))); }
    | NUMBER NUMBER NUMBER NUMBER STRING NUMBER "x"
        { ACT(state.Add(std::make_unique<CAiFillCustomColor>($1.Real(), $2.Real(), $3.Real(), $4.Real(),
                                                             $5.Str().StripParentheses(), $6.Int()))); }
    | NUMBER NUMBER NUMBER "Xa"
        { ACT(state.Add(std::make_unique<CAiFillRgb>($1.Real(), $2.Real(), $3.Real()))); }
    ;

line_setting
    : '[' ']' NUMBER "d"
    | NUMBER "D"
    | NUMBER "j"
    | NUMBER "J"
    | NUMBER "M"
    | NUMBER "w" { ACT(state.Add(std::make_unique<CAiLineWidth>($1.Real()))); }
    ;

overprint_setting
    : NUMBER "O"
    | NUMBER "R"
    ;

path_segment
    : NUMBER NUMBER "m" { ACT(state.Add(std::make_unique<CAiMoveTo>($1.Real(), $2.Real()))); }
    | NUMBER NUMBER "l" { ACT(state.Add(std::make_unique<CAiLineTo>($1.Real(), $2.Real(), 1))); }
    | NUMBER NUMBER "L" { ACT(state.Add(std::make_unique<CAiLineTo>($1.Real(), $2.Real(), 0))); }
    | NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "c"
        { ACT(state.Add(std::make_unique<CAiCurveTo>(Reals({$1, $2, $3, $4, $5, $6}).data(), 1))); }
    | NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "C"
        { ACT(state.Add(std::make_unique<CAiCurveTo>(Reals({$1, $2, $3, $4, $5, $6}).data(), 0))); }
    | NUMBER NUMBER NUMBER NUMBER "v"
        { ACT(state.Add(std::make_unique<CAiCurveToV>(Reals({$1, $2, $3, $4}).data(), 1))); }
    | NUMBER NUMBER NUMBER NUMBER "V"
        { ACT(state.Add(std::make_unique<CAiCurveToV>(Reals({$1, $2, $3, $4}).data(), 0))); }
    | NUMBER NUMBER NUMBER NUMBER "y"
        { ACT(state.Add(std::make_unique<CAiCurveToY>(Reals({$1, $2, $3, $4}).data(), 1))); }
    | NUMBER NUMBER NUMBER NUMBER "Y"
        { ACT(state.Add(std::make_unique<CAiCurveToY>(Reals({$1, $2, $3, $4}).data(), 0))); }
      error
    ;

paint_operator
    : "n" { ACT(state.Add(std::make_unique<CAiNoPaint>(1))); }
    | "N" { ACT(state.Add(std::make_unique<CAiNoPaint>(0))); }
    | "s" { ACT(state.Add(std::make_unique<CAiStrokePaint>(1))); }
    | "S" { ACT(state.Add(std::make_unique<CAiStrokePaint>(0))); }
    | "f" { ACT(state.Add(std::make_unique<CAiFillPaint>(1))); }
    | "F" { ACT(state.Add(std::make_unique<CAiFillPaint>(0))); }
    | "b" { ACT(state.Add(std::make_unique<CAiFillStrokePaint>(1))); }
    | "B" { ACT(state.Add(std::make_unique<CAiFillStrokePaint>(0))); } error
    ;

instance_begin
    : %empty { ACT(state.BeginInstance()); }
    ;

gradient_instance
    : "Bb" instance_begin instance_items instance_paint NUMBER "BB" { ACT(state.EndInstance($5)); }
    ;

instance_items
    : instance_items instance_item
    | instance_item
    ;

instance_item
    : NUMBER NUMBER NUMBER NUMBER "Bh" { ACT(state.SetInstanceOrigin({$1, $2, $3, $4})); }
    | NUMBER STRING NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "Bg"
        { ACT(state.SetInstanceGradient($1, $2, {$3, $4, $5, $6, $7, $8, $9, $10, $11, $12})); }
    | error
    ;

instance_paint
    : "n" { ACT(state.SetInstancePaint('n')); }
    | "N" { ACT(state.SetInstancePaint('N')); }
    | "s" { ACT(state.SetInstancePaint('s')); }
    | "S" { ACT(state.SetInstancePaint('S')); }
    | "f" { ACT(state.SetInstancePaint('f')); }
    | "F" { ACT(state.SetInstancePaint('F')); }
    | "b" { ACT(state.SetInstancePaint('b')); }
    | "B" { ACT(state.SetInstancePaint('B')); }
    ;

text_object
    : text_begin text_path text_items text_end
    ;

text_path
    : text_path_begin text_path_segments text_path_end
    ;

text_path_segments
    : text_path_segments path_segment
    | %empty
    | error
    ;

text_path_begin
    : NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "Tp"
        { ACT(state.BeginTextPath({$1, $2, $3, $4, $5, $6}, $7)); }
    ;

text_path_end
    : "TP" { ACT(state.EndTextPath()); }
    ;

text_begin
    : NUMBER "To" { ACT(state.BeginTextObject($1)); }
    ;

text_end
    : "TO" { ACT(state.EndTextObject()); }
    ;

text_items
    : text_items text_item
    | text_item
    ;

text_item
    : fill_color
    | stroke_color
    | text_attribute
    | text_run
    | text_position
    | error
    ;

text_attribute
    : NUMBER "Tr" { ACT(state.AddText(std::make_unique<CAiTextRenderMode>($1.Int()))); }
    | NAME NUMBER "Tf"
        { ACT(state.AddText(std::make_unique<CAiTextFont>($1.Str().Mid(2, $1.length), $2.Real()))); }
    | NUMBER "Ts" { ACT(state.AddText(std::make_unique<CAiTextRise>($1.Real()))); }
    | NUMBER "Tz" { ACT(state.AddText(std::make_unique<CAiTextScale>($1.Real()))); }
    | NUMBER "Ta" { ACT(state.AddText(std::make_unique<CAiTextAlignment>($1.Int()))); }
    | NUMBER "TV" { ACT(state.AddText(std::make_unique<CAiTextOrientation>($1.Int()))); }
    ;

text_run
    : STRING "Tx" { ACT(state.AddText(std::make_unique<CAiTextTx>($1.Str().StripParentheses()))); }
    | STRING "TX" { ACT(state.AddText(std::make_unique<CAiTextTx>($1.Str().StripParentheses()))); }
    | STRING "Tj" { ACT(state.AddText(std::make_unique<CAiTextTj>($1.Str().StripParentheses()))); }
    | NUMBER NUMBER "Tk" { ACT(state.AddText(std::make_unique<CAiTextTk>($1.Int(), $2.Int()))); }
    ;

text_position
    : NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "Tm"
        { ACT(state.AddText(std::make_unique<CAiTextMatrix>(Reals({$1, $2, $3, $4, $5, $6}).data()))); }
    | NUMBER NUMBER "Td" { ACT(state.AddText(std::make_unique<CAiTextPosition>($1.Real(), $2.Real()))); }
    ;

raster_section
    : "%AI5_File:" rasters
    ;

rasters
    : rasters raster
    | raster
    ;

raster
    : "%AI5_BeginRaster" { ACT(state.BeginRaster()); }
      '[' NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER ']'
      NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER NUMBER "XI"
        { ACT(state.SetRasterHeader({$4, $5, $6, $7, $8, $9},
                                    {$11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22})); }
      hex_lines "%AI5_EndRaster" { ACT(state.EndRaster()); } "F"
    ;

hex_lines
    : hex_lines hex_line
    | hex_line
    ;

hex_line
    : HEX_LINE { ACT(state.AddHexLine($1)); }
    ;

%%

int aiyylex(AIYYSTYPE* value, AiParseState& state) {
    if (state.stop && state.stop->Requested()) {
        state.failure = XmfError::Stopped;
        return AI_YYEOF;
    }
    return state.scanner.Scan(*value);
}

void aiyyerror(AiParseState&, const char*) {}

int AiParse(AiParseState& state) { return aiyyparse(state); }
