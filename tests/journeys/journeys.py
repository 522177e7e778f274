"""The user journeys by name: one function each, one program start each
(save and reopen starts it twice), kept in a module of its family. A
journey records its checks in its Context and goes on after a failed check
where the next step still makes sense; a step that cannot be done stops it
(JourneyFailure).

    context.py                the Context and the steps many journeys share
    start_and_documents.py    start, documents saved and opened, imports
    import_errors.py          an SWF cut short imported as parts, an SVG
                              rectangle's rounded corners
    import_progress.py        a long SVG import's progress window and
                              Cancel, and a small one after it
    drawing.py                the drawing tools, fills and colour popups
    effects.py                effects, their settings and the effect pack
    resources.py              the resource tab
    scripts.py                the script editor
    help_pages.py             the help pages the program opens
    templates_and_wizards.py  templates, wizards and sheets
    publish_page.py           the published page played in a browser
    languages.py              the plug-ins' texts in English and Chinese
    locale_numbers.py         numbers in scripts under a decimal-comma locale
    placement.py              a typed position and size in the saved
                              document, under English and a decimal comma
    pages.py                  the toolbar, timeline, scenes and panel pages
    whole_program.py          the undo history, merged moves, the text's edit
                              keys, sound info, background scenes, motion
                              path snapping, toolbar Shift-drag
    text_reopen.py            a text edited after its document was reopened
    pending_edits.py          a text and a colour still being typed when the
                              document is saved, exported or dropped
    keyboard_edit.py          the Edit menu by Alt+E, a typed fill colour and
                              the undo history, from the keyboard
    last_pictures.py          the Scenes toolbar's and the effect kinds'
                              pictures, the timeline's sunken edge, the undo
                              history over an active frame, Explore showing
                              an SWF file selected
    component_labels.py       a component's label typed with an accent, in
                              the exported movie's embedded font
    banners_gif.py            the shipped banners opened, retyped, saved and
                              exported, one as a GIF of exact colours
    keys_after_windows.py     the shortcuts right after each export, Publish,
                              Preview and Import, with and without a window
                              manager"""
from context import Context
from driver import JourneyFailure
import banners_gif
import component_labels
import drawing
import effects
import help_pages
import keyboard_edit
import keys_after_windows
import import_errors
import import_progress
import languages
import locale_numbers
import pending_edits
import last_pictures
import pages
import placement
import publish_page
import resources
import scripts
import start_and_documents
import templates_and_wizards
import text_reopen
import whole_program

__all__ = ["Context", "JourneyFailure", "JOURNEYS"]

JOURNEYS = {
    "start": start_and_documents.journey_start,
    "draw": drawing.journey_draw,
    "text": drawing.journey_text,
    "text-move": drawing.journey_text_move,
    "text-reopen": text_reopen.journey_text_reopen,
    "pending-edits": pending_edits.journey_pending_edits,
    "effects": effects.journey_effects,
    "save-reopen": start_and_documents.journey_save_reopen,
    "insert": start_and_documents.journey_insert,
    "import-looks": start_and_documents.journey_import_looks,
    "large-svg-path": start_and_documents.journey_large_svg_path,
    "bad-input": start_and_documents.journey_bad_input,
    "truncated-image": start_and_documents.journey_truncated_image,
    "import-errors": import_errors.journey_import_errors,
    "import-progress": import_progress.journey_import_progress,
    "open-reasons": start_and_documents.journey_open_reasons,
    "resource-skin": resources.journey_resource_skin,
    "toolbar": pages.journey_toolbar,
    "help-and-tools": pages.journey_help_and_tools,
    "swf-open": start_and_documents.journey_swf_open,
    "timeline-pictures": pages.journey_timeline_pictures,
    "gradient-bar": drawing.journey_gradient_bar,
    "bitmap-fill": drawing.journey_bitmap_fill,
    "kept-data": drawing.journey_kept_data,
    "swf-scripts": start_and_documents.journey_swf_scripts,
    "swf-scripts-replay": start_and_documents.journey_swf_scripts_replay,
    "custom-controls": drawing.journey_custom_controls,
    "navigation-wizard": templates_and_wizards.journey_navigation_wizard,
    "tips-sound": effects.journey_tips_sound,
    "swf-parts": start_and_documents.journey_swf_parts,
    "navigation-bar": templates_and_wizards.journey_navigation_bar,
    "motion-path": drawing.journey_motion_path,
    "font-size-field": drawing.journey_font_size_field,
    "resource-thumbnails": resources.journey_resource_thumbnails,
    "stock-resources": resources.journey_stock_resources,
    "effect-settings": effects.journey_effect_settings,
    "effect-reopen": effects.journey_effect_reopen,
    "colour-popup": drawing.journey_colour_popup,
    "mp3-sound": start_and_documents.journey_mp3_sound,
    "publish": templates_and_wizards.journey_publish,
    "publish-new-page": templates_and_wizards.journey_publish_new_page,
    "publish-page": publish_page.journey_publish_page,
    "scenes": pages.journey_scenes,
    "scene-thumbnails": pages.journey_scene_thumbnails,
    "small-window": pages.journey_small_window,
    "scene-items": pages.journey_scene_items,
    "banner-template": templates_and_wizards.journey_banner_template,
    "script-editor": scripts.journey_script_editor,
    "pack-page": effects.journey_pack_page,
    "movie-pages": pages.journey_movie_pages,
    "script-hints": scripts.journey_script_hints,
    "script-members": scripts.journey_script_members,
    "pack-page-slider": effects.journey_pack_page_slider,
    "effect-fill": effects.journey_effect_fill,
    "effect-icons": effects.journey_effect_icons,
    "object-pages": pages.journey_object_pages,
    "delete-object": pages.journey_delete_object,
    "stage-behind-dialogs": pages.journey_stage_behind_dialogs,
    "template-sheet": templates_and_wizards.journey_template_sheet,
    "choose-directory": templates_and_wizards.journey_choose_directory,
    "plugin-texts": languages.journey_plugin_texts,
    "plugin-texts-zh": languages.journey_plugin_texts_zh,
    "decimal-comma": locale_numbers.journey_decimal_comma,
    "help": help_pages.journey_help,
    "undo-history": whole_program.journey_undo_history,
    "moves-merge": whole_program.journey_moves_merge,
    "text-clipboard": whole_program.journey_text_clipboard,
    "sound-info": whole_program.journey_sound_info,
    "background-scene": whole_program.journey_background_scene,
    "motion-path-snap": whole_program.journey_motion_path_snap,
    "toolbar-shift-drag": whole_program.journey_toolbar_shift_drag,
    "preloader": pages.journey_preloader,
    "components": resources.journey_components,
    "album": templates_and_wizards.journey_album,
    "keyboard-edit": keyboard_edit.journey_keyboard_edit,
    "last-pictures": last_pictures.journey_last_pictures,
    "explore-selects": last_pictures.journey_explore_selects,
    "component-labels": component_labels.journey_component_labels,
    "banners-gif": banners_gif.journey_banners_gif,
    "typed-placement": placement.journey_typed_placement,
    "typed-placement-de": placement.journey_typed_placement_de,
    "keys-after-windows": keys_after_windows.journey_keys_after_windows,
    "keys-after-windows-wm": keys_after_windows.journey_keys_after_windows_wm,
}
