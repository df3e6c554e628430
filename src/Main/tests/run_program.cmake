# Runs the program once as a user would, in a fresh sandbox, and checks how it
# ended. Used by the program's CTest tests (src/Main/CMakeLists.txt):
#
#   cmake -DPROGRAM=veld2 -DBUNDLE=dir -DSANDBOX=dir [-DSETUP=what] [-DARGS=a|b]
#         [-DEXPECT_EXIT=0|failure|N] [-DRUN_TIMEOUT=seconds] [-DEXPECT_OUTPUT=regex] [-DEXPECT_ALSO=regex] [-DREFUSE_OUTPUT=regex]
#         [-DEXPECT_PNG=file] [-DRELATIVE_PNG=ON] [-DEXPECT_SCENE=ON] [-DEXPECT_FILLED=percent] [-DEXPECT_OVERLAY=ON] [-DEXPECT_VIGNETTE=ON] [-DEXPECT_UI_PANEL=ON] [-DEXPECT_OPAQUE=ON] [-DEXPECT_LINES=ON] [-DREFUSE_LINES=ON]
#         [-DEXPECT_README=docs/running.md] [-DEXPECT_FILE=path] [-DEXPECT_GOLDEN=file [-DGOLDEN_PREFIX=ON]]
#         [-DEXPECT_WAV=file [-DEXPECT_LIKE_WAV=golden.wav] [-DSAME_WAV=other.wav]]
#         [-DEXPECT_FOG_PNG=file] [-DEXPECT_RING_PNG=file] [-DEXPECT_STRIP_PNG=file -DSTRIP_COUNT=n] [-DEXPECT_LIKE_PNG=golden.png [-DLIKE_PNG_REGION=x0,y0,x1,y1]]
#         [-DEXPECT_CSV=golden.csv -DCSV_TAG=tag] [-DEXPECT_SHOTS=[NAME+]N:golden.png|...]
#         [-DRUN_OF=dir [-DGOLDEN_BEGINS=ON] [-DRUN_OUTPUT=name]] [-DEXPECT_LOBBY=api|api...] [-DEND_AFTER=regex] [-DHOLD_LOBBY=api:regex]
#         [-DEXPECT_LOG=regex] [-DEXPECT_FRAMES=OFF] [-DREPLACE_FILES=NAME=FILE|...] [-DEXPECT_TEXTS=language] [-DIDLE_FRAMES=N]
#         -P run_program.cmake
#
# RUN_OF names the sandbox of another test's run, which this test checks
# instead of running the program itself: that run's output, exit status and
# files (every run keeps its output and status in its sandbox as run.out
# and run.status). CTest runs that test first (the fixture run.NAME). A run
# of a longer scenario that begins with this test's scenario serves it with
# GOLDEN_BEGINS ON: the golden log and the EXPECT_CSV rows must begin the
# run's lines, which go on past them. RUN_OUTPUT names another run of that
# sandbox to check instead of its last, by its output NAME.out and status
# NAME.status: first_login, the first log-in a "first-login" step ran (or
# device_upload, the first start of a "device-upload" step)
# before the run (the same run as a plain first start in the server session
# against the same fakes).
#
# EXPECT_TEXTS (a language code; the run given --texts) reads the screens'
# texts at every captured frame in that language and fails on a text id, an
# empty field named after an entry or an English word left on a French or
# German screen (check_screen_texts.py).
# REFUSE_OUTPUT fails the run when the output matches. EXPECT_LOBBY (api ids
# kept apart by "|") names the requests the lobby fake of a "server-session"
# step must have received, the first of each in that order. HOLD_LOBBY
# (API:PATTERN, with END_AFTER) has that lobby hold its answers to api API
# until the output has a line matching PATTERN. EXPECT_README checks
# that the output (the help) stands word for word in that page, indented as
# its code blocks are.
#
# EXPECT_FILE names a file (relative to the sandbox) the run must leave; a
# name may be a pattern (a photo named by its time) and several names are
# kept apart by "|": each must match at least one file.
# EXPECT_CSV names a CSV file, a header line and then rows, whose rows the
# output's "[CSV_TAG]" lines without their tag must begin with, in order; the
# run's own file lands in the sandbox as CSV_TAG.csv (and replaces
# the golden file under VERTIX_WRITE_GOLDEN=1).
# GOLDEN_SEQUENCES (a list of regexes) orders the golden lines by machine
# first (see below). GOLDEN_FROM_LAST (a regex) starts them at the last
# line that matches: a scenario the servers start again (the boot the
# server's profile restarts) is compared from its last start.
# EXPECT_GOLDEN names a log whose lines the output's "[level]" lines (or the
# lines of the tags GOLDEN_TAGS, a regex such as "ui|menu") must be, in order
# and nothing else; the run's own lines land in the sandbox as
# level.log, to compare or to take as the new log. GOLDEN_PREFIX ON marks a
# short run of the golden's scenario (an update mode other than the one that
# runs it whole): its lines, and its EXPECT_CSV rows, must begin the golden
# file's instead of being all of them. A store run's golden lines are those
# of its first log-in's start followed by the run's. EXPECT_FOG_PNG names the
# fog-of-war picture (relative to the sandbox) the run must write, checked by
# check_fog_png.py with Pillow. EXPECT_RING_PNG names the enemy fight's
# top-down picture of the formation's rings, the enemies and their
# destinations, checked by check_ring_png.py with Pillow. EXPECT_STRIP_PNG
# names a strip of STRIP_COUNT frames (--strip-png), checked by
# check_strip_png.py with Pillow.
# EXPECT_SCENE checks that the screenshot shows the demo's scene rather than
# a cleared screen (check_scene_png.py, with Debian's Python and Pillow),
# EXPECT_FILLED that it covers at least that percentage of the picture;
# EXPECT_OVERLAY that it shows the statistics strip along its bottom
# (check_overlay_png.py); EXPECT_OPAQUE that every pixel's alpha is 255
# (check_opaque_png.py); EXPECT_UI_PANEL that it shows the overlay movie's
# panel in its top left corner (check_ui_panel_png.py); EXPECT_LINES that
# the physics debug lines lie over the boxes near the camera
# (check_lines_png.py), REFUSE_LINES that no such lines are drawn
# (check_lines_png.py --none); EXPECT_LIKE_PNG that it looks like that golden
# picture within a tolerance, in the rectangle LIKE_PNG_REGION when given
# (check_golden_png.py, which takes the screenshot as the new golden
# picture under VERTIX_WRITE_GOLDEN=1). EXPECT_SHOTS names frames of the
# run, each with its golden picture: each frame is written on the way
# (--screenshot-at) and must look like its golden picture as EXPECT_LIKE_PNG
# does, in LIKE_PNG_REGION when given, so that one run serves the pictures
# of several moments of its scenario (a golden written GOLDEN@X0,Y0,X1,Y1
# is compared in that rectangle alone); a frame NAME+N is the Nth after the
# first that brought the game's notification NAME (a moment the servers'
# clock decides); a frame whose golden is "-" is written (and its screens'
# texts read, EXPECT_TEXTS) but compared with no picture. LIKE_STRIP
# "STRIP:GOLDEN" checks that
# the strip STRIP (relative to the sandbox) looks like its golden picture as
# EXPECT_LIKE_PNG does, without the hero and camera checks of
# EXPECT_STRIP_PNG.
#
# SETUP prepares the sandbox's bundle before the run (several preparations
# kept apart by "|"): portal starts the portal's fake and makes it the
# in-game browser's base address; locale-none gives the user no language the
# game knows; damaged-pak replaces
# meshes.pak with bytes that are no archive, empty-pak gamedata.pak with no
# bytes, cut-pak meshes.pak with its first half; damaged-scene makes a
# relocation of demo.bdae (in meshes.pak) point past the file's end
# (damage_content.py); cut-level keeps the first half of level_01.zip,
# no-level removes it; no-bundle leaves the sandbox an empty VELD2.app (a
# default sandbox's first run); remove-FILE removes the bundle's FILE,
# halve-FILE keeps its first half;
# level-area-NAME makes the area file
# src/Modules/world/tests/data/level_01_area_00_NAME.bullet the member
# level_01_area_00.bullet of level_01.zip; no-shaders removes the bundle's shaders; macro writes a
# short macro "macro.txt"; manual-macro writes the running page's example
# macro as Documents/first.macro; macro-garbage one whose second entry is no entry;
# macro-folder makes "macro.txt" a folder; macro-loop makes it a link to
# itself; macro-link-outside makes the home macro "Documents/h.macro" a link
# to /etc/hostname; device-iphone4 makes the host report the machine of an
# iPhone 4 through the bundle's platform.cfg; culler-threads one of an iPad 3,
# whose device profile turns the culler's worker on ("Culler_MultiThreaded");
# every-frame draws every frame (a test run otherwise leaves the pixels of the
# frames no capture reads undrawn, setting gl.skipUnreadFrames);
# screen-huge gives it a screen of
# 24000 x 24000 pixels; small-screen draws its default screen at one pixel a
# point (a quarter of the pixels; the macros' touches are in points);
# locale-XX sets the user's language to XX there; save-NAME puts the demo
# save NAME (save_writer's) and its device identity in the sandbox,
# mission-save-of-NAME the save the test NAME's played first mission left; shop-bought
# (after those two) runs a first start that buys in the main menu's shop,
# suit-bought one that buys a suit there and wears it;
# coupons (after social) has the session's services fake answer the demo's
# coupons (coupons_late, coupons_503: a good code spent by its first ask,
# answered past the client's deadline or with 503);
# friends-pictures-trailers (after social) puts the Graph's pictures on a
# hostile server of their own (fake_services --hostile) that answers each
# with a 2-byte chunked body and trailers without end; store (before
# server-session) makes that step's fakes the store run's (the store's
# routes written by tools/fake_services/store_routes.py, the e-commerce fake,
# a cloud profile with 700 coins), gives the App Store stand-in its script
# and runs a first start that logs in and takes the server's profile;
# store-crm (after store) gives that configuration the CRM's as well;
# daily-lobby (before server-session) has that lobby answer the day's goal
# and its stage from daily.game_server.json;
# lobby-NAME (before server-session) has that step's lobby answer from
# content/demo/online/NAME.lobby.json; routes-NAME (before server-session,
# after social or session-kick) has its services fake serve
# content/demo/online/NAME.routes.json as well, its routes winning; portal
# before server-session has that services fake serve the makers' portal;
# prologue-profile (before server-session) has that lobby serve a prologue
# player's profile with 700 coins;
# played-profile (before server-session) has that lobby serve the profile of
# a player who has seen this version's notices; first-login
# (before server-session) runs the player's first log-in on the device first;
# accounts-NAME (before server-session) gives its accounts fake the users of
# content/demo/online/NAME.accounts.json in place of accounts.json;
# device-upload (after save-NAME, before server-session) runs a first start
# that keeps the device's game in the save conflict, so that its profile
# goes up, and checks a new device's first start. Any
# sanitizer report in the output fails the run, whatever the exit status, and
# so does a setting the demo's content lacks in a run expected to go well,
# and (but for the SETUPs that damage the content) a file the program cannot
# open or a clip event no object takes.
cmake_minimum_required(VERSION 3.20)

# Runs one of the screenshot checks beside this script on the screenshot.
function(check_screenshot script what)
    execute_process(
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script} ${png} ${ARGN}
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    message("${output}")
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "run_program: the screenshot does not show ${what}")
    endif()
endfunction()

# The sound the audio unit played, as every run that records is checked
# (check_wav.py, with Python's wave module): its format and length, not
# silent, no unwritten buffer, no more than 0.5 % of its samples at full
# scale; with a GOLDEN recording, its loudness within 10 dB of the golden's
# and no silence once it has begun. SAME_WAV is another run's recording of
# the same arguments, whose samples this one's must equal.
function(check_recording wav golden)
    if(NOT EXISTS ${wav})
        message(FATAL_ERROR "run_program: no sound at ${wav}")
    endif()
    execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_wav.py ${wav} ${golden}
                    RESULT_VARIABLE wav_status OUTPUT_VARIABLE wav_output ERROR_VARIABLE wav_output)
    message("${wav_output}")
    if(NOT wav_status EQUAL 0)
        message(FATAL_ERROR "run_program: the sound at ${wav} is wrong")
    endif()
endfunction()

foreach(required PROGRAM BUNDLE SANDBOX)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "run_program: ${required} is not set")
    endif()
endforeach()
string(REPLACE "|" ";" ARGS "${ARGS}")
if(NOT DEFINED EXPECT_EXIT)
    set(EXPECT_EXIT 0)
endif()
set(run_timeout 170)
if(DEFINED RUN_TIMEOUT)
    set(run_timeout ${RUN_TIMEOUT})
endif()

# Starts one of the loopback fakes in the background (COMMAND is a shell
# command line writing into FOLDER) and waits for the port it listens on,
# which lands in the variable PORT_VAR. Every fake started is stopped once
# the run has ended (fake_pids).
function(start_fake folder what command port_var)
    file(MAKE_DIRECTORY ${folder})
    execute_process(
        COMMAND /bin/sh -c "${command} >'${folder}/fake.log' 2>&1 </dev/null & echo $!"
        OUTPUT_VARIABLE pid OUTPUT_STRIP_TRAILING_WHITESPACE)
    foreach(attempt RANGE 100)
        if(EXISTS ${folder}/port)
            break()
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
    endforeach()
    if(NOT EXISTS ${folder}/port)
        # The fakes started before this one are stopped as well: the run
        # ends here.
        execute_process(COMMAND kill ${pid} ${fake_pids})
        message(FATAL_ERROR "run_program: the ${what} fake wrote no port")
    endif()
    file(STRINGS ${folder}/port port)
    set(${port_var} ${port} PARENT_SCOPE)
    set(fake_pids ${fake_pids} ${pid} PARENT_SCOPE)
    if(what STREQUAL "promotion")
        set(promotion_pid ${pid} PARENT_SCOPE)
    endif()
endfunction()

if(DEFINED RUN_OF)
    set(SANDBOX ${RUN_OF})
else()
    # A fresh sandbox for every run: nothing of an earlier run is seen.
    file(REMOVE_RECURSE ${SANDBOX})
    file(MAKE_DIRECTORY ${SANDBOX})
    file(COPY ${BUNDLE} DESTINATION ${SANDBOX})
    get_filename_component(bundle_name ${BUNDLE} NAME)
    set(app ${SANDBOX}/${bundle_name})

    # A test run draws only the frames whose pixels something reads (the
    # captures it asks for); every other frame makes the same calls with its
    # pixels left undrawn. every-frame draws them all.
    if(NOT SETUP MATCHES "(^|\\|)every-frame($|\\|)")
        file(APPEND ${app}/platform.cfg "gl.skipUnreadFrames = 1\n")
    endif()

    # Several preparations are kept apart by "|".
    string(REPLACE "|" ";" setup_steps "${SETUP}")
    foreach(step ${setup_steps})
        if(step STREQUAL "damaged-pak")
            file(WRITE ${app}/meshes.pak "this is no archive: it has no directory\n")
        elseif(step STREQUAL "empty-pak")
            file(WRITE ${app}/gamedata.pak "")
        elseif(step MATCHES "^(cut-pak|damaged-scene)$")
            execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/damage_content.py
                                    ${step} ${app}/meshes.pak
                            RESULT_VARIABLE damage_status)
            if(NOT damage_status STREQUAL "0")
                message(FATAL_ERROR "run_program: damage_content.py ${step} failed")
            endif()
        elseif(step STREQUAL "cut-level")
            execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/damage_content.py
                                    cut-zip ${app}/level_01.zip
                            RESULT_VARIABLE damage_status)
            if(NOT damage_status STREQUAL "0")
                message(FATAL_ERROR "run_program: damage_content.py cut-zip failed")
            endif()
        elseif(step MATCHES "^hostile-(timers|level-members|level-members-[0-9]+|pictures|emitters|catalogue|movies|scripts|hud-scripts|objects|sounds|vehicle-pool|fog-cells|camera)$")
            # Many items, each within the bounds the game sets one at a time.
            get_filename_component(tools ${PROGRAM} DIRECTORY)
            execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/hostile_content.py
                                    ${CMAKE_MATCH_1} ${app} ${tools}
                                    ${CMAKE_CURRENT_LIST_DIR}/../../../content/demo
                            RESULT_VARIABLE hostile_status)
            if(NOT hostile_status STREQUAL "0")
                message(FATAL_ERROR "run_program: hostile_content.py ${CMAKE_MATCH_1} failed")
            endif()
            if(step STREQUAL "hostile-catalogue")
                # Before "store": its routes answer this catalogue.
                set(store_content_list ${SANDBOX}/hostile_content_list.json)
                set(hostile_catalogue ON)
            endif()
        elseif(step STREQUAL "no-level")
            file(REMOVE ${app}/level_01.zip)
        elseif(step STREQUAL "no-bundle")
            # What the default sandbox holds on a first run: an empty bundle.
            file(REMOVE_RECURSE ${app})
            file(MAKE_DIRECTORY ${app})
        elseif(step MATCHES "^remove-(.+)$")
            if(NOT EXISTS ${app}/${CMAKE_MATCH_1})
                message(FATAL_ERROR "run_program: the bundle has no ${CMAKE_MATCH_1} to remove")
            endif()
            file(REMOVE ${app}/${CMAKE_MATCH_1})
        elseif(step MATCHES "^halve-(.+)$")
            # The file's first half, as a copy cut short leaves it.
            set(halved ${app}/${CMAKE_MATCH_1})
            if(NOT EXISTS ${halved})
                message(FATAL_ERROR "run_program: the bundle has no ${CMAKE_MATCH_1} to cut")
            endif()
            execute_process(COMMAND /usr/bin/python3 -c
                                    "import sys; p=sys.argv[1]; d=open(p,'rb').read(); open(p,'wb').write(d[:len(d)//2])"
                                    ${halved}
                            RESULT_VARIABLE halve_status)
            if(NOT halve_status STREQUAL "0")
                message(FATAL_ERROR "run_program: cannot cut ${halved}")
            endif()
        elseif(step MATCHES "^level-area-(.+)$")
            set(area_file
                ${CMAKE_CURRENT_LIST_DIR}/../../Modules/world/tests/data/level_01_area_00_${CMAKE_MATCH_1}.bullet)
            execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/damage_content.py
                                    replace-member ${app}/level_01.zip level_01_area_00.bullet ${area_file}
                            RESULT_VARIABLE damage_status)
            if(NOT damage_status STREQUAL "0")
                message(FATAL_ERROR "run_program: damage_content.py replace-member ${area_file} failed")
            endif()
        elseif(step STREQUAL "no-shaders")
            file(GLOB shaders ${app}/*.vert ${app}/*.frag ${app}/GLSL/*.vert ${app}/GLSL/*.frag)
            file(REMOVE ${shaders})
        elseif(step STREQUAL "macro")
            file(WRITE ${app}/macro.txt "start 95 started\nwait 99 3\nlater 95 finished\nend 91\n")
        elseif(step STREQUAL "manual-macro")
            # The macro the running page gives for a first start offline,
            # exactly as a reader would copy it: the indented block after
            # the sentence naming Documents/first.macro.
            file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../../../docs/running.md manual_lines)
            set(manual_found OFF)
            set(manual_macro "")
            foreach(line IN LISTS manual_lines)
                if(line MATCHES "Documents/first\\.macro")
                    set(manual_found ON)
                elseif(manual_found AND line MATCHES "^    ([^ ].*)$")
                    string(APPEND manual_macro "${CMAKE_MATCH_1}\n")
                elseif(manual_found AND NOT manual_macro STREQUAL "")
                    break()
                endif()
            endforeach()
            if(manual_macro STREQUAL "")
                message(FATAL_ERROR "run_program: docs/running.md gives no macro for Documents/first.macro")
            endif()
            file(WRITE ${SANDBOX}/Documents/first.macro "${manual_macro}")
        elseif(step STREQUAL "macro-garbage")
            file(WRITE ${app}/macro.txt "start 95 started\nthis is garbage\nend 91\n")
        elseif(step STREQUAL "macro-link-outside")
            file(MAKE_DIRECTORY ${SANDBOX}/Documents)
            file(CREATE_LINK /etc/hostname ${SANDBOX}/Documents/h.macro SYMBOLIC)
        elseif(step STREQUAL "screen-huge")
            file(APPEND ${app}/platform.cfg "screen.width = 8000\nscreen.height = 8000\nscreen.scale = 3\n")
        elseif(step STREQUAL "macro-folder")
            file(MAKE_DIRECTORY ${app}/macro.txt)
        elseif(step STREQUAL "macro-loop")
            file(CREATE_LINK macro.txt ${app}/macro.txt SYMBOLIC)
        elseif(step STREQUAL "every-frame")
            # Drawn above.
        elseif(step STREQUAL "small-screen")
            # The same screen in points, one pixel a point: a quarter of the pixels
            # to draw for a run that checks its traces and no picture.
            file(APPEND ${app}/platform.cfg "screen.scale = 1\n")
        elseif(step MATCHES "^screen-(ipad|iphone4)$")
            # The screen of another device class: its movies are the ones
            # compiled for that class.
            if(CMAKE_MATCH_1 STREQUAL "ipad")
                file(APPEND ${app}/platform.cfg "screen.width = 768\nscreen.height = 1024\nscreen.scale = 1\n")
            else()
                file(APPEND ${app}/platform.cfg "screen.width = 320\nscreen.height = 480\nscreen.scale = 2\n")
            endif()
        elseif(step STREQUAL "device-iphone4")
            file(APPEND ${app}/platform.cfg "hw.machine = iPhone3,1\n")
        elseif(step STREQUAL "culler-threads")
            file(APPEND ${app}/platform.cfg "hw.machine = iPad3,1\n")
        elseif(step STREQUAL "portal" AND SETUP MATCHES "(^|\\|)server-session($|\\|)")
            # Before a "server-session" step: its services fake serves the
            # makers' portal as well, on its port and with its one CA, as
            # scripts/run --boot has it.
            set(session_portal ON)
        elseif(step STREQUAL "portal")
            # The makers' portal (tools/fake_services --portal) as the in-game
            # browser's base address, over HTTPS with the fake's CA.
            get_filename_component(bin ${PROGRAM} DIRECTORY)
            set(portal ${SANDBOX}/portal)
            start_fake(${portal} "portal" "'${bin}/fake_services' --out '${portal}' --portal" portal_port)
            file(APPEND ${app}/platform.cfg
                 "promo.marketingHost = 127.0.0.1:${portal_port}\nhttp.caFile = ${portal}/ca.pem\n")
        elseif(step MATCHES "^lobby-(.+)$")
            # Before a "server-session" step: its lobby fake answers from
            # content/demo/online/NAME.lobby.json.
            set(lobby_name ${CMAKE_MATCH_1})
        elseif(step MATCHES "^routes-(.+)$")
            # Before a "server-session" step: its services fake also serves
            # content/demo/online/NAME.routes.json, whose routes win over the
            # session's (a run's own CRM configuration, say).
            string(APPEND session_routes " --routes '${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/online/${CMAKE_MATCH_1}.routes.json'")
        elseif(step MATCHES "^deep-(json|data-centres)$")
            # Before a "server-session" step: answers nested as deep as the
            # online reader takes (64 levels of objects) and deeper (250),
            # each read on its own 64 KB thread. deep-json: every lobby reply
            # carries a member that takes it to 64 levels and reply 54 (the
            # friends' profiles) one that takes it to 250 (the lobby's
            # receive thread); the alert
            # stream sends an event 250 deep, then, once the lobby has sent
            # reply 54 (it marks the file answered_54) and a second after,
            # the kick 64 deep (the alert stream's thread): a kick before
            # would log the session out before it asks for the friends'
            # profiles, on a loaded machine; the data-centre list is 64 deep (the
            # update thread in update mode 3). deep-data-centres: that list
            # is 250 deep.
            string(REPEAT "{\"a\":" 61 deep_open)
            string(REPEAT "}" 61 deep_close)
            set(deep_62 "{\"a\":${deep_open}1${deep_close}}")
            set(deep_63 "{\"a\":${deep_62}}")
            string(REPEAT "[" 249 deep_open)
            string(REPEAT "]" 249 deep_close)
            set(deep_249 "${deep_open}1${deep_close}")
            set(deep_centres "[{\"name\": \"FR\", \"status\": \"open\", \"x\": ${deep_62}}, {\"name\": \"eu\", \"status\": \"open\"}]")
            set(deep_alerts "")
            if(step STREQUAL "deep-json")
                set(deep_json ON)
                set(deep_kick "{\"type\": \"connection\", \"x\": ${deep_63}}")
                string(REPLACE "\"" "\\\"" deep_kick "${deep_kick}")
                set(deep_alerts "  {\"method\": \"GET\", \"path\": \"/alerts/me\", \"sse\": [
    {\"text\": \"data: [${deep_249}]\\n\\n\", \"pause_ms\": 100},
    {\"text\": \"data: ${deep_kick}\\n\\n\", \"pause_ms\": 1000,
     \"after_file\": \"${SANDBOX}/session/lobby/answered_54\"},
    {\"text\": \": idle\\n\\n\", \"pause_ms\": 60000}]},\n")
            else()
                set(deep_centres "[${deep_249}]")
            endif()
            string(REPLACE "\"" "\\\"" deep_centres "${deep_centres}")
            file(WRITE ${SANDBOX}/deep.routes.json "{\"routes\": [
${deep_alerts}  {\"method\": \"GET\", \"path\": \"/config/0069:96154:5.0.8b:arr:hkaroxdp/datacenters\",
   \"content_type\": \"application/json\", \"body\": \"${deep_centres}\"}]}\n")
            string(APPEND session_routes " --routes '${SANDBOX}/deep.routes.json'")
        elseif(step STREQUAL "session-kick")
            # The services fake of a later "server-session" step also sends
            # the alert stream's kick, some seconds after it opened.
            set(session_routes "--routes '${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/online/session.kick.routes.json'")
        elseif(step STREQUAL "store")
            # The store run (before a "server-session" step, whose fakes it
            # changes): the App Store stand-in plays the content's
            # storekit.json and the in-store list lies in the documents.
            get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
            set(store_run ON)
            file(COPY ${source}/content/demo/store/storekit.json DESTINATION ${SANDBOX})
            file(MAKE_DIRECTORY ${SANDBOX}/Documents)
            file(COPY ${source}/content/demo/store/ios_instore_items DESTINATION ${SANDBOX}/Documents)
            file(APPEND ${app}/platform.cfg "storekit.script = ${SANDBOX}/storekit.json\n")
        elseif(step MATCHES "^mission-save-of-(.+)$")
            # The save the run of the test NAME left, which played the first
            # mission to its payout on the first log-in's profile (CTest runs
            # it first, the fixture run.NAME): its Documents, Library and
            # keychain, once that run is seen to have paid once and kept its
            # start point. The run checked is the next start from it.
            get_filename_component(played ${SANDBOX}/../${CMAKE_MATCH_1} ABSOLUTE)
            if(NOT EXISTS ${played}/run.status OR NOT EXISTS ${played}/run.out)
                message(FATAL_ERROR "run_program: the run in ${played} left no output")
            endif()
            file(READ ${played}/run.status played_status)
            file(READ ${played}/run.out played_output)
            if(NOT played_status STREQUAL "0" OR NOT played_output MATCHES "\\[economy\\] coins 800 -> 1300 \\(\\+500\\)\n"
               OR NOT played_output MATCHES "\\[mission\\] start point 312021 ")
                message(FATAL_ERROR "run_program: the mission on the saved profile did not pay (${played}/run.out)")
            endif()
            file(COPY ${played}/Documents ${played}/Library ${played}/Keychain DESTINATION ${SANDBOX})
        elseif(step STREQUAL "mission-online")
            # Before a "server-session" step: the player's first log-in takes
            # the server's copy of a prologue profile, which creates the
            # key-value file; the run checked is the next start, which plays
            # its mission with the session online.
            set(mission_online ON)
        elseif(step STREQUAL "upload-garbage" OR step STREQUAL "upload-cut")
            # The lobby of a later "server-session" step answers the first
            # cloud profile that goes up (57) with a body that is no JSON, or
            # with half its frame before the connection closes; the next
            # one plainly.
            string(REPLACE "upload-" "" upload_answer "${step}")
        elseif(step MATCHES "^accounts-(.+)$")
            # Before a "server-session" step: its accounts fake knows the
            # users of content/demo/online/NAME.accounts.json.
            set(accounts_file ${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/online/${CMAKE_MATCH_1}.accounts.json)
        elseif(step STREQUAL "device-upload")
            # After a "save-NAME" step, before "server-session": a first start
            # keeps the device's game in the save conflict
            # (save_conflict_device.macro), and its cloud profile goes up;
            # the run checked is then a new device's first start (the
            # sandbox's Documents removed), which takes that profile from
            # the lobby.
            set(device_upload ON)
        elseif(step STREQUAL "first-login")
            # Before a "server-session" step: the player's first log-in on
            # this device takes the server's copy and starts the game again,
            # so the run checked is the next start, on that copy.
            set(first_login ON)
        elseif(step STREQUAL "daily-lobby")
            # Before a "server-session" step: that lobby also answers the
            # day's goal (request 40, its api 35) and the goal's stage (42,
            # api 37) with the replies of daily.game_server.json, and serves
            # a prologue profile, whose key-value file the mission server's
            # replies are booked on.
            set(daily_lobby ON)
        elseif(step STREQUAL "prologue-profile")
            # Before a "server-session" step: the lobby's cloud profile is a
            # prologue player's with the starting 700 coins.
            set(prologue_profile ON)
        elseif(step STREQUAL "other-profile")
            # Before a "server-session" step: the lobby's cloud profile is
            # another game of the account (chapter 2, 5000 coins) under
            # another stamp than a synced save's.
            set(other_profile ON)
        elseif(step STREQUAL "low-disk")
            # The device reports 300 MB free: below the game's 400 MB, above
            # what the memory pool needs for its files.
            file(APPEND ${app}/platform.cfg "device.freeDiskMB = 300\n")
        elseif(step STREQUAL "played-profile")
            # Before a "server-session" step: the lobby's cloud profile is
            # that of a player who has seen this version's notices (its
            # version stored) and never got past the prologue, so a fresh
            # device that takes it shows no notices the second time.
            set(played_profile ON)
        elseif(step STREQUAL "store-crm")
            # After "store": the store run's configuration carries the CRM's
            # as well (content/demo/crm/crm_config.json), as the session's does,
            # and the player follows the shown pop-up's news link.
            set(store_crm ON)
            file(APPEND ${app}/platform.cfg "popups.demoTapLink = https://news.example/offer\n")
        elseif(step STREQUAL "social")
            # The social screen's run: a later "server-session" step's lobby
            # fake answers from content/demo/online/social.lobby.json (the
            # friends' profiles, the gift list) and its services fake takes
            # social.routes.json too (the friends, the mailbox).
            # The Graph fake answers below /graph on the same server, and
            # serves the friends' pictures drawn beside the bundle; the
            # player logs in to Facebook in the run (the stand-in's script).
            set(lobby_name social)
            get_filename_component(avatars ${BUNDLE}/../fake_avatars ABSOLUTE)
            set(session_routes "--routes '${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/online/social.routes.json' --graph '${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/online/social.graph.json' --define 'AVATARS=${avatars}'")
            set(social_graph ON)
        elseif(step STREQUAL "friends-pictures-trailers")
            set(hostile_pictures "trailers without end")
        elseif(step MATCHES "^coupons(_late|_503)?$")
            # After "social", before "server-session": the services fake also
            # answers the coupons of content/demo/online/coupons.routes.json
            # (a good code the first ask spends, a used one, one answered
            # with no JSON); coupons_late: the good code spent and its answer
            # held 25 s, past the client's deadline; coupons_503: spent, then
            # answered 503.
            set(session_routes "${session_routes} --routes '${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/online/${step}.routes.json'")
        elseif(step STREQUAL "leaderboard")
            # A later "server-session" step serves the leaderboard screen's
            # lobby script instead (content/demo/online/leaderboard.lobby.json):
            # its rankings, reward tiers and boxes, and the event's end 25
            # hours after the fake's clock.
            set(lobby_name leaderboard)
            # The player logs in to Facebook too (the social run's Graph
            # world), so that the Facebook player's row shows the picture
            # the Graph fake serves.
            get_filename_component(avatars ${BUNDLE}/../fake_avatars ABSOLUTE)
            set(session_routes "--routes '${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/online/leaderboard.routes.json' --graph '${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/online/social.graph.json' --define 'AVATARS=${avatars}'")
            set(social_graph ON)
        elseif(step STREQUAL "session-no-cloud-profile")
            # The lobby of a later "server-session" step answers the cloud
            # profile with no copy to decipher: the session retries it and
            # never replaces the local save (nor reloads the level for it).
            set(session_no_cloud_profile ON)
        elseif(step STREQUAL "server-session")
            # The lobby fake (tools/fake_services/game_server.py on
            # content/demo/online/session.lobby.json, its cloud profile
            # enciphered here by the fake's own cipher) and the services fake
            # on the demo's routes and the lobby's, which name the lobby's
            # port; both stop once the run has ended.
            get_filename_component(bin ${PROGRAM} DIRECTORY)
            get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
            set(session ${SANDBOX}/session)
            file(MAKE_DIRECTORY ${session})
            set(cloud_profile "{\"_tz\": 1798545600, \"coins\": 0}")
            if(mission_online OR daily_lobby OR prologue_profile)
                set(cloud_profile "{\"_tz\": 1798545600, \"_ca\": \"ch0\", \"_inventory\": {\"coins\": 700}}")
            endif()
            if(other_profile)
                set(cloud_profile "{\"_tz\": 1798600000, \"_ca\": \"ch2\", \"_inventory\": {\"coins\": 5000}}")
            endif()
            if(played_profile)
                set(cloud_profile "{\"_tz\": 1798545600, \"coins\": 0, \"_boot_version\": \"1.3.1e\"}")
            endif()
            if(store_run)
                # The store run's player has a balance to buy from.
                set(cloud_profile "{\"_tz\": 1798545600, \"_inventory\": {\"coins\": 700}}")
            endif()
            execute_process(COMMAND /usr/bin/python3 ${source}/tools/fake_services/game_server.py
                                    --encipher-profile demo-token 1234 "${cloud_profile}"
                            OUTPUT_VARIABLE cipher RESULT_VARIABLE cipher_status
                            OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(NOT cipher_status STREQUAL "0")
                message(FATAL_ERROR "run_program: the lobby fake did not encipher the profile")
            endif()
            string(REPLACE "\n" ";" cipher "${cipher}")
            list(GET cipher 0 profile_text)
            list(GET cipher 1 profile_signature)
            if(session_no_cloud_profile)
                set(profile_text "")
            endif()
            if(NOT DEFINED lobby_name)
                set(lobby_name session)
            endif()
            file(READ ${source}/content/demo/online/${lobby_name}.lobby.json lobby_script)
            string(REPLACE "@PROFILE@" "${profile_text}" lobby_script "${lobby_script}")
            string(REPLACE "@SIGNATURE@" "${profile_signature}" lobby_script "${lobby_script}")
            if(daily_lobby)
                file(READ ${source}/content/demo/online/daily.game_server.json daily_script)
                foreach(api 35 37)
                    string(JSON daily_reply GET "${daily_script}" replies ${api})
                    string(JSON lobby_script SET "${lobby_script}" replies ${api} "${daily_reply}")
                endforeach()
            endif()
            if(mission_online OR first_login OR device_upload OR SETUP MATCHES "(^|\\|)(shop|suit)-bought($|\\|)")
                # The first log-in's start (or the shop's buying start) opens
                # the lobby's connection too: the checked start's is the
                # second, scripted the same way.
                string(JSON first_connection GET "${lobby_script}" connections 0)
                string(JSON lobby_script SET "${lobby_script}" connections 1 "${first_connection}")
                if(upload_answer STREQUAL "cut")
                    # The session logs in again on a new connection.
                    string(JSON lobby_script SET "${lobby_script}" connections 2 "${first_connection}")
                endif()
            endif()
            if(DEFINED upload_answer)
                string(JSON modes ERROR_VARIABLE no_modes GET "${lobby_script}" modes)
                if(no_modes)
                    string(JSON lobby_script SET "${lobby_script}" modes "{}")
                endif()
                if(upload_answer STREQUAL "garbage")
                    set(upload_mode "[{\"garbage\": \"json\"}, {}]")
                else()
                    set(upload_mode "[{\"cut\": true}, {}]")
                endif()
                string(JSON lobby_script SET "${lobby_script}" modes 57 "${upload_mode}")
            endif()
            if(deep_json)
                string(JSON reply_count LENGTH "${lobby_script}" replies)
                math(EXPR last_reply "${reply_count} - 1")
                foreach(index RANGE ${last_reply})
                    string(JSON api MEMBER "${lobby_script}" replies ${index})
                    string(JSON lobby_script SET "${lobby_script}" replies ${api} x "${deep_63}")
                endforeach()
                string(JSON lobby_script SET "${lobby_script}" replies 54 x "${deep_249}")
                string(JSON modes ERROR_VARIABLE no_modes GET "${lobby_script}" modes)
                if(no_modes)
                    string(JSON lobby_script SET "${lobby_script}" modes "{}")
                endif()
                string(JSON lobby_script SET "${lobby_script}" modes 54 "{\"mark\": \"${session}/lobby/answered_54\"}")
            endif()
            # The lobby refuses what the game server refuses (a frame token
            # it did not issue, an empty data centre) and keeps the profile
            # uploaded, which its next fetch serves.
            string(JSON lobby_script SET "${lobby_script}" strict true)
            # HOLD_LOBBY "API:PATTERN": the lobby holds its answers to api API
            # until the run's output has a line matching PATTERN (end_after.py
            # creates the file the fake waits for), so that the answer comes
            # after what the game said it did, however loaded the machine.
            if(DEFINED HOLD_LOBBY)
                if(NOT HOLD_LOBBY MATCHES "^([0-9]+):(.+)$")
                    message(FATAL_ERROR "run_program: HOLD_LOBBY is API:PATTERN, not ${HOLD_LOBBY}")
                endif()
                set(hold_api ${CMAKE_MATCH_1})
                set(hold_pattern "${CMAKE_MATCH_2}")
                set(hold_file ${session}/lobby/released_${hold_api})
                string(JSON modes ERROR_VARIABLE no_modes GET "${lobby_script}" modes)
                if(no_modes)
                    string(JSON lobby_script SET "${lobby_script}" modes "{}")
                endif()
                string(JSON lobby_script SET "${lobby_script}" modes ${hold_api} "{\"hold_until\": \"${hold_file}\"}")
            endif()
            file(WRITE ${session}/lobby.json "${lobby_script}")
            if(store_run)
                if(NOT DEFINED store_content_list)
                    set(store_content_list ${source}/content/demo/store/content_list.json)
                endif()
                set(store_crm_config "")
                if(store_crm)
                    set(store_crm_config --crm-config ${source}/content/demo/crm/crm_config.json)
                endif()
                # The store's routes, written from the content by
                # tools/fake_services/store_routes.py, the e-commerce fake on
                # /ecomm, and the lobby's connection scripted for the first
                # log-in's start as well.
                execute_process(COMMAND /usr/bin/python3 ${source}/tools/fake_services/store_routes.py
                                        --lobby-routes ${source}/content/demo/online/lobby.routes.json
                                        --content-list ${store_content_list}
                                        --instore-items ${source}/content/demo/store/ios_instore_items
                                        --game-object ${source}/content/demo/store/game_object.json
                                        --out ${session}/store.routes.json
                                        --lobby-script ${source}/content/demo/online/session.lobby.json
                                        --profile ${profile_text} --signature ${profile_signature}
                                        --lobby-out ${session}/lobby.json
                                        ${store_crm_config}
                                RESULT_VARIABLE routes_status)
                if(NOT routes_status STREQUAL "0")
                    message(FATAL_ERROR "run_program: store_routes.py failed")
                endif()
                # The e-commerce fake delivers only what the sandbox's StoreKit
                # stand-in charged.
                set(session_routes "${session_routes} --routes '${session}/store.routes.json' --ecomm /ecomm --storekit-queue '${SANDBOX}/StoreKit/queue.json'")
            endif()
            # The services fake signs in with the stateful accounts fake: a
            # token per user and sign-in, a wrong password refused; the lobby
            # takes only the tokens it issued (services/tokens).
            if(NOT DEFINED accounts_file)
                set(accounts_file ${source}/content/demo/online/accounts.json)
            endif()
            start_fake(${session}/lobby "lobby" "/usr/bin/python3 '${source}/tools/fake_services/game_server.py' --out '${session}/lobby' --script '${session}/lobby.json' --tokens '${session}/services/tokens'" lobby_port)
            set(services_portal "")
            if(session_portal)
                set(services_portal --portal)
            endif()
            if(hostile_pictures)
                start_fake(${session}/hostile "hostile" "'${bin}/fake_services' --out '${session}/hostile' --hostile '${hostile_pictures}'" hostile_port)
                set(session_routes "${session_routes} --picture-base https://127.0.0.1:${hostile_port}")
            endif()
            start_fake(${session}/services "services" "'${bin}/fake_services' --out '${session}/services' --accounts '${accounts_file}' --routes '${source}/content/demo/online/services.routes.json' --routes '${source}/content/demo/online/lobby.routes.json' --routes '${source}/content/demo/online/session.routes.json' ${session_routes} ${services_portal} --define LOBBY_PORT=${lobby_port} --define 'BUNDLE=${app}'" fake_port)
            file(APPEND ${app}/platform.cfg
                 "info.ServiceLocatorHost = 127.0.0.1:${fake_port}\nhttp.caFile = ${session}/services/ca.pem\nlocale.country = FR\n")
            if(session_portal)
                file(APPEND ${app}/platform.cfg "promo.marketingHost = 127.0.0.1:${fake_port}\n")
            endif()
            if(social_graph)
                file(APPEND ${app}/platform.cfg "facebook.graphBaseUrl = https://127.0.0.1:${fake_port}/graph/\n")
            endif()
            if(hostile_pictures)
                # Both fakes' certificates are trusted; the later line wins.
                file(READ ${session}/services/ca.pem services_ca)
                file(READ ${session}/hostile/ca.pem hostile_ca)
                file(WRITE ${session}/trusted.pem "${services_ca}${hostile_ca}")
                file(APPEND ${app}/platform.cfg "http.caFile = ${session}/trusted.pem\n")
            endif()
            if(store_run)
                # The first log-in on this device takes the server's profile
                # and starts the game again: the run checked is the next
                # start, as a player's purchase is. That start buys the two
                # offers the App Store promotes, and ends a moment after the
                # second is credited and closed (or, with a catalogue the
                # store refuses, after its refusal), however many frames the
                # servers' answers took.
                if(hostile_catalogue)
                    set(first_login_end "the catalogue answer holds more than the [0-9]+ values")
                else()
                    set(first_login_end "\\[IAP\\] credit of 3 Iap_key\n\\[Store Complete\\] end_transaction and finish_transaction ran")
                endif()
                execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/end_after.py 1.5 "${first_login_end}"
                                        ${PROGRAM} --sandbox ${SANDBOX} --store --verbose --frames 100000
                                WORKING_DIRECTORY ${SANDBOX}
                                OUTPUT_FILE ${SANDBOX}/first_login.out ERROR_FILE ${SANDBOX}/first_login.out
                                RESULT_VARIABLE first_status TIMEOUT ${run_timeout})
                if(NOT first_status STREQUAL "0")
                    execute_process(COMMAND kill ${fake_pids})
                    message(FATAL_ERROR "run_program: the store run's first log-in ended with ${first_status} (${SANDBOX}/first_login.out)")
                endif()
            endif()
            if(device_upload)
                # In play: the save uploads only outside the loading screen.
                # The start ends a moment after the upload is answered,
                # however many frames that took.
                execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/end_after.py 1.5
                                        "\\[online\\] this device's game is kept\n\\[online\\] the cloud profile went up \\(59\\): 0"
                                        ${PROGRAM} --sandbox ${SANDBOX} --server-session --level
                                        --fixed-frame 33 --tips-seen --frames 100000
                                        -functionalTest -startDataMacro save_conflict_device.macro
                                WORKING_DIRECTORY ${SANDBOX}
                                OUTPUT_FILE ${SANDBOX}/device_upload.out ERROR_FILE ${SANDBOX}/device_upload.out
                                RESULT_VARIABLE first_status TIMEOUT ${run_timeout})
                file(WRITE ${SANDBOX}/device_upload.status "${first_status}")
                file(READ ${SANDBOX}/device_upload.out uploaded)
                if(NOT first_status STREQUAL "0" OR NOT uploaded MATCHES
                   "\\[online\\] this device's game is kept\n.*\\[online\\] the cloud profile went up \\(59\\): 0\n")
                    execute_process(COMMAND kill ${fake_pids})
                    message(FATAL_ERROR "run_program: the device's profile did not go up (${SANDBOX}/device_upload.out)")
                endif()
                file(REMOVE_RECURSE ${SANDBOX}/Documents)
            endif()
            if(first_login OR mission_online)
                # The first log-in ends once the session has settled on the
                # server's copy and the save holds it, however many frames
                # its answers took.
                execute_process(COMMAND ${PROGRAM} --sandbox ${SANDBOX} --server-session --frames 100000
                                        -functionalTest --end-at session.settled+30
                                WORKING_DIRECTORY ${SANDBOX}
                                OUTPUT_FILE ${SANDBOX}/first_login.out ERROR_FILE ${SANDBOX}/first_login.out
                                RESULT_VARIABLE first_status TIMEOUT ${run_timeout})
                file(WRITE ${SANDBOX}/first_login.status "${first_status}")
                if(NOT first_status STREQUAL "0")
                    execute_process(COMMAND kill ${fake_pids})
                    message(FATAL_ERROR "run_program: the first log-in ended with ${first_status} (${SANDBOX}/first_login.out)")
                endif()
            endif()
        elseif(step STREQUAL "push-qvxcode")
            # The promotion servers' fake (tools/fake_promotion) with the demo's
            # routes and pages, and launch options holding a promotion push;
            # its hosts, CA and the alerts' answer (button 1) go into the
            # bundle's settings. Its log of what it read joins the output.
            get_filename_component(bin ${PROGRAM} DIRECTORY)
            get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
            set(promotion ${SANDBOX}/promotion)
            start_fake(${promotion} "promotion" "'${bin}/fake_promotion' --out '${promotion}' --pages '${source}/content/demo/promotion' --routes '${source}/content/demo/promotion/promotion.routes.json'" fake_port)
            file(COPY ${source}/content/demo/promotion/push_qvxcode.json DESTINATION ${promotion})
            file(APPEND ${app}/platform.cfg
                 "launch.options = ${promotion}/push_qvxcode.json\n"
                 "alert.autoAnswer = 1\n"
                 "promo.redirectHost = 127.0.0.1:${fake_port}\n"
                 "promo.welcomeHost = 127.0.0.1:${fake_port}\n"
                 "promo.webAppHost = 127.0.0.1:${fake_port}\n"
                 "http.caFile = ${promotion}/ca.pem\n")
        elseif(step MATCHES "^(shop|suit)-bought$")
            # After a "save-NAME" and a "server-session" step: a first start
            # buys an item for coins in the main menu's shop
            # (main_menu_shop_buy.macro); its screens, purchase and coins
            # are the golden text content/demo/ui/main_menu_shop_buy.trace.txt,
            # and the run checked is the next start from the save it wrote.
            get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
            # After a "server-session" step that start logs in as well.
            set(bought_session)
            if(DEFINED session)
                set(bought_session --server-session)
            endif()
            # suit-bought buys a suit and wears it (main_menu_suit_buy.macro,
            # its golden text main_menu_suit_buy.trace.txt).
            # The start ends after its macro's last report, however many
            # frames the session's answers took.
            set(bought_name main_menu_${CMAKE_MATCH_1}_buy)
            execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/end_after.py 1.5
                                    "\"tag\":\"bought_done\""
                                    ${PROGRAM} --sandbox ${SANDBOX} --boot ${bought_session}
                                    --fixed-frame 33 --frames 100000
                                    -functionalTest -startDataMacro ${bought_name}.macro
                            WORKING_DIRECTORY ${SANDBOX}
                            OUTPUT_FILE ${SANDBOX}/shop_bought.out ERROR_FILE ${SANDBOX}/shop_bought.out
                            RESULT_VARIABLE first_status TIMEOUT ${run_timeout})
            if(NOT first_status STREQUAL "0")
                execute_process(COMMAND kill ${fake_pids})
                message(FATAL_ERROR "run_program: the shop's buying start ended with ${first_status}")
            endif()
            file(STRINGS ${SANDBOX}/shop_bought.out bought_lines REGEX "^\\[(screen|shop|economy)\\] ")
            file(STRINGS ${source}/content/demo/ui/${bought_name}.trace.txt bought_golden)
            if(NOT "${bought_lines}" STREQUAL "${bought_golden}")
                execute_process(COMMAND kill ${fake_pids})
                string(REPLACE ";" "\n" bought_lines "${bought_lines}")
                message(FATAL_ERROR "run_program: the shop's buying start differs from its golden text:\n${bought_lines}")
            endif()
        elseif(step MATCHES "^save-(.+)$")
            # A played game's save (save_writer's, beside the bundle) and
            # the device identity it is bound to, which the first run adopts.
            get_filename_component(save ${BUNDLE}/../saves/${CMAKE_MATCH_1} ABSOLUTE)
            if(NOT EXISTS ${save}/Library/NimbraDeviceIdentity.dat)
                message(FATAL_ERROR "run_program: no demo save ${save}")
            endif()
            file(COPY ${save}/Documents ${save}/Library DESTINATION ${SANDBOX})
        elseif(step STREQUAL "locale-none")
            file(APPEND ${app}/platform.cfg "locale.language = -\n")
        elseif(step MATCHES "^locale-([a-z][a-z])$")
            file(APPEND ${app}/platform.cfg "locale.language = ${CMAKE_MATCH_1}\n")
        else()
            message(FATAL_ERROR "run_program: unknown SETUP ${step}")
        endif()
    endforeach()

    # REPLACE_FILES (NAME=FILE, several kept apart by "|") gives the bundle's
    # file NAME, or the member MEMBER of its archive ARCHIVE when NAME is
    # ARCHIVE:MEMBER, the bytes of FILE: content the build made for a test.
    string(REPLACE "|" ";" replacements "${REPLACE_FILES}")
    foreach(replacement ${replacements})
        if(NOT replacement MATCHES "^([^=]+)=(.+)$")
            message(FATAL_ERROR "run_program: REPLACE_FILES wants NAME=FILE, not '${replacement}'")
        endif()
        set(replaced ${CMAKE_MATCH_1})
        set(replacing ${CMAKE_MATCH_2})
        if(replaced MATCHES "^([^:]+):(.+)$")
            set(command /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/damage_content.py replace-member
                        ${app}/${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${replacing})
        else()
            set(command ${CMAKE_COMMAND} -E copy ${replacing} ${app}/${replaced})
        endif()
        execute_process(COMMAND ${command} RESULT_VARIABLE replace_status)
        if(NOT replace_status STREQUAL "0")
            message(FATAL_ERROR "run_program: ${replaced} could not be given the bytes of ${replacing}")
        endif()
    endforeach()
endif()

set(png "")
if(DEFINED EXPECT_PNG)
    set(png ${SANDBOX}/${EXPECT_PNG})
    if(RELATIVE_PNG)
        # Started in the sandbox with a relative path: the file must land
        # there, wherever the program itself works.
        list(APPEND ARGS --screenshot ${EXPECT_PNG})
    else()
        list(APPEND ARGS --screenshot ${png})
    endif()
endif()

if(DEFINED EXPECT_WAV)
    list(APPEND ARGS --wav ${SANDBOX}/${EXPECT_WAV})
endif()

set(shots)
if(DEFINED EXPECT_SHOTS)
    string(REPLACE "|" ";" shots "${EXPECT_SHOTS}")
    foreach(shot ${shots})
        if(NOT shot MATCHES "^([A-Za-z0-9._-]+\\+)?([0-9]+):(.+)$")
            message(FATAL_ERROR "run_program: EXPECT_SHOTS wants [NAME+]N:golden.png, not '${shot}'")
        endif()
        string(REGEX REPLACE ":.*$" "" at "${shot}")
        list(APPEND ARGS --screenshot-at ${at}:${SANDBOX}/frame_${at}.png)
    endforeach()
endif()

if(DEFINED RUN_OF)
    set(run_name run)
    if(DEFINED RUN_OUTPUT)
        set(run_name ${RUN_OUTPUT})
    endif()
    if(NOT EXISTS ${SANDBOX}/${run_name}.out OR NOT EXISTS ${SANDBOX}/${run_name}.status)
        message(FATAL_ERROR "run_program: the run in ${SANDBOX} left no output to check (${run_name}.out, ${run_name}.status)")
    endif()
    file(READ ${SANDBOX}/${run_name}.out output)
    file(READ ${SANDBOX}/${run_name}.status status)
    if(DEFINED RUN_OUTPUT)
        message("run_program: checking the run ${RUN_OUTPUT} in ${SANDBOX}")
    else()
        message("run_program: checking the run in ${SANDBOX}")
    endif()
else()
    # END_AFTER ends the run a moment after its output first matches (the
    # run's --frames is then only its cap): for a run that waits on the wall
    # clock for what it checks, which comes sooner or later by the machine.
    set(runner)
    if(DEFINED END_AFTER)
        set(runner /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/end_after.py)
        if(DEFINED hold_file)
            list(APPEND runner --release "${hold_pattern}" ${hold_file})
        endif()
        list(APPEND runner 1.5 "${END_AFTER}")
    elseif(DEFINED hold_file)
        message(FATAL_ERROR "run_program: HOLD_LOBBY needs END_AFTER, whose runner releases the answer")
    endif()
    # IDLE_FRAMES: idle_wakeups.py counts the threads' wake-ups over the
    # macro's idle window of that many frames, then over 5 s in the
    # background (the run's --background-at), and ends the run after it.
    if(DEFINED IDLE_FRAMES)
        set(runner /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/idle_wakeups.py ${IDLE_FRAMES} 5)
    endif()
    if(DEFINED MAX_PEAK_MIB)
        # The run's peak resident memory, for the check against the figure.
        set(runner /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/peak_memory.py ${SANDBOX}/run.peak
                   ${runner})
    endif()
    # The output goes to run.out as it comes, not through a variable: a run
    # ended by CTest's limit (the steps before it took part of the test's
    # time) leaves its log there all the same.
    execute_process(
        COMMAND ${runner} ${PROGRAM} --sandbox ${SANDBOX} ${ARGS}
        WORKING_DIRECTORY ${SANDBOX}
        RESULT_VARIABLE status
        OUTPUT_FILE ${SANDBOX}/run.out
        ERROR_FILE ${SANDBOX}/run.out
        # The longest macro runs take two minutes under the sanitizers on an
        # idle machine; the test's own limit (180 s, or RUN_TIMEOUT + 10 s)
        # stays above this one.
        TIMEOUT ${run_timeout})
    file(READ ${SANDBOX}/run.out output)
    if(status MATCHES "timeout")
        message("run_program: the run was ended at its limit of ${run_timeout} s; its whole log is ${SANDBOX}/run.out")
    endif()
    file(WRITE ${SANDBOX}/run.status "${status}")
    if(DEFINED END_AFTER OR DEFINED IDLE_FRAMES)
        file(WRITE ${SANDBOX}/run.ended_early "${END_AFTER}${IDLE_FRAMES}\n")
    endif()
endif()
message("${output}")
foreach(pid ${fake_pids})
    execute_process(COMMAND kill ${pid})
endforeach()
if(DEFINED promotion_pid)
    # The fake writes its last lines as it stops.
    foreach(attempt RANGE 50)
        execute_process(COMMAND kill -0 ${promotion_pid} RESULT_VARIABLE alive OUTPUT_QUIET ERROR_QUIET)
        if(NOT alive STREQUAL "0")
            break()
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
    endforeach()
    if(EXISTS ${promotion}/promotion.log)
        file(READ ${promotion}/promotion.log promotion_log)
        string(APPEND output "${promotion_log}")
    endif()
endif()

# The store's and the online client's own lines go to the program's log
# file (their failures and warnings are printed as well): EXPECT_LOG is
# matched against it, and the fault checks below read it too.
set(library_log "")
if(EXISTS ${SANDBOX}/Library/Caches/veld2.log)
    file(READ ${SANDBOX}/Library/Caches/veld2.log library_log)
endif()
if(DEFINED EXPECT_LOG AND NOT library_log MATCHES "${EXPECT_LOG}")
    message(FATAL_ERROR "run_program: the log file Library/Caches/veld2.log does not match '${EXPECT_LOG}'")
endif()
if("${output}${library_log}" MATCHES "(AddressSanitizer|LeakSanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer|runtime error:)")
    message(FATAL_ERROR "run_program: a sanitizer reported a fault (${CMAKE_MATCH_1})")
endif()
# A frame left undrawn because nothing was to read it was read after all.
if(output MATCHES "\\[(video|platform)\\] (a read frame [^\n]*)")
    message(FATAL_ERROR "run_program: ${CMAKE_MATCH_2}")
endif()
# With the demo's content as the build made it, every file the demo names is
# shipped and every clip event reaches its object: a run that cannot open a
# file, or whose animator reports an event nobody takes, fails. A level
# archive whose members are all refused leaves the files unopened on purpose.
if(NOT SETUP MATCHES "(^|\\|)(damaged-pak|empty-pak|cut-pak|damaged-scene|no-shaders|hostile-level-members(-[0-9]+)?|no-bundle|remove-[^|]+|halve-[^|]+)($|\\|)")
    if("${output}${library_log}" MATCHES "Cannot open file ([^\n]*)")
        message(FATAL_ERROR "run_program: the demo names a file it does not ship (${CMAKE_MATCH_1})")
    endif()
    if(output MATCHES "can't create a movie from '([^']*)'")
        message(FATAL_ERROR "run_program: the demo opens a movie it does not ship (${CMAKE_MATCH_1})")
    endif()
    if(output MATCHES "\\[sound\\] the sound pack has no sound \"([^\"]*)\"")
        message(FATAL_ERROR "run_program: the demo plays a sound its pack lacks (${CMAKE_MATCH_1})")
    endif()
    if(output MATCHES "Event not handled[^\n]*\n[^\n]*\] ([^\n]*)")
        message(FATAL_ERROR "run_program: a clip event reached no object (${CMAKE_MATCH_1})")
    endif()
endif()
# The device's identifiers never reach a log in clear: requests name them
# (a form's "device_id=", the store's "cdid=md5mac=... idfa=..."), and the
# logs show them masked ("***") or not at all.
if("${output}${library_log}" MATCHES "((device_id|md5mac|idfa|idfv|gdid|hardware_id)(=|%3[Dd]|\\\\?\\\" ?: ?\\\\?\\\")[0-9A-Za-z][^\\n]*)")
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 120 shown)
    message(FATAL_ERROR "run_program: a log shows a device identifier (${shown})")
endif()
if(EXPECT_EXIT STREQUAL "0" AND output MATCHES "settings: DeviceProfile group Device has no \"([^\"]*)\"")
    message(FATAL_ERROR "run_program: the demo's settings lack \"${CMAKE_MATCH_1}\"")
endif()
if(EXPECT_EXIT STREQUAL "failure")
    if(status STREQUAL "0" OR NOT status MATCHES "^[0-9]+$")
        message(FATAL_ERROR "run_program: expected a failure status, got '${status}'")
    endif()
elseif(NOT status STREQUAL EXPECT_EXIT)
    message(FATAL_ERROR "run_program: expected exit status ${EXPECT_EXIT}, got '${status}'")
endif()
# A run that goes well draws its frames to the last, which the program
# reports ("[kqf] N frames drawn"): a program that exits at once, or quits
# early, fails here whatever else the test reads. In update mode 3 the
# frames are the update thread's, which must have been started. A run that
# draws none (the help), or that the program ends by itself before its last
# frame, says so with EXPECT_FRAMES OFF; END_AFTER ends a run before its
# last frame.
if(EXPECT_EXIT STREQUAL "0" AND NOT EXPECT_FRAMES STREQUAL "OFF" AND NOT DEFINED END_AFTER
   AND NOT EXISTS ${SANDBOX}/run.ended_early)
    if(NOT output MATCHES "\\[kqf\\] [0-9]+ frames drawn\n")
        message(FATAL_ERROR "run_program: the run did not draw its frames (no \"[kqf] N frames drawn\")")
    endif()
    list(FIND ARGS --mode mode_at)
    if(mode_at GREATER -1)
        math(EXPR mode_at "${mode_at} + 1")
        list(LENGTH ARGS arg_count)
        if(mode_at LESS arg_count)
            list(GET ARGS ${mode_at} update_mode)
            if(update_mode STREQUAL "3" AND NOT output MATCHES "Multithreaded mode is now enabled")
                message(FATAL_ERROR "run_program: update mode 3 started no update thread")
            endif()
        endif()
    endif()
endif()
if(DEFINED EXPECT_OUTPUT AND NOT output MATCHES "${EXPECT_OUTPUT}")
    message(FATAL_ERROR "run_program: the output does not match '${EXPECT_OUTPUT}'")
endif()
# A second pattern, matched on its own: lines whose place among
# EXPECT_OUTPUT's depends on when a server's answer comes.
if(DEFINED EXPECT_ALSO AND NOT output MATCHES "${EXPECT_ALSO}")
    message(FATAL_ERROR "run_program: the output does not match '${EXPECT_ALSO}'")
endif()
if(mission_online)
    # The cloud profile that went up holds the booked mission (the 500 coins
    # on the prologue's 700 and the first fight's 100; a retried upload
    # carries the second fight's 100 too, and the 500 of the mission's
    # trophy when it goes up after the payout): the lobby fake's own cipher
    # reads the last merge (57) it received.
    file(STRINGS ${session}/lobby/requests.jsonl merges REGEX "\"api\": 57,")
    list(LENGTH merges merge_count)
    if(merge_count EQUAL 0)
        message(FATAL_ERROR "run_program: the lobby received no cloud profile")
    endif()
    list(GET merges -1 merge)
    string(JSON merge_body GET "${merge}" body)
    string(JSON merge_profile GET "${merge_body}" profile)
    string(JSON merge_signature GET "${merge_body}" s)
    string(JSON merge_time GET "${merge_body}" t)
    string(JSON merge_token GET "${merge_body}" token)
    execute_process(COMMAND /usr/bin/python3 ${source}/tools/fake_services/game_server.py
                            --decipher-profile ${merge_token} ${merge_time} ${merge_profile}
                            ${merge_signature}
                    OUTPUT_VARIABLE uploaded OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT uploaded MATCHES "\"_lmi\":1[,}]" OR NOT uploaded MATCHES "\"coins\":1[3489]00[,}]")
        message(FATAL_ERROR "run_program: the uploaded profile lacks the booked mission: ${uploaded}")
    endif()
endif()
if(DEFINED EXPECT_LOBBY)
    # The game's requests the lobby fake received (its log of the
    # "server-session" step), by api id: each listed one at least once, the
    # first of each in the order listed.
    set(lobby_log ${SANDBOX}/session/lobby/requests.jsonl)
    if(NOT EXISTS ${lobby_log})
        message(FATAL_ERROR "run_program: no lobby log at ${lobby_log}")
    endif()
    file(STRINGS ${lobby_log} lobby_requests REGEX "\"kind\": 0")
    set(lobby_apis)
    foreach(request ${lobby_requests})
        string(JSON request_api ERROR_VARIABLE no_api GET "${request}" api)
        if(NOT no_api AND NOT request_api IN_LIST lobby_apis)
            list(APPEND lobby_apis ${request_api})
        endif()
    endforeach()
    string(REPLACE "|" ";" expected_apis "${EXPECT_LOBBY}")
    set(last_at -1)
    foreach(api ${expected_apis})
        list(FIND lobby_apis ${api} at)
        if(at LESS 0)
            message(FATAL_ERROR "run_program: the lobby received no request of api ${api} (${lobby_log})")
        endif()
        if(at LESS last_at)
            message(FATAL_ERROR "run_program: the lobby received api ${api} before the one listed before it (${lobby_log})")
        endif()
        set(last_at ${at})
    endforeach()
endif()
if(DEFINED MAX_PEAK_MIB)
    # The peak of the whole run, every budget filled, against the stage's
    # figure (times PEAK_FACTOR for a sanitized program).
    if(NOT EXISTS ${SANDBOX}/run.peak)
        message(FATAL_ERROR "run_program: the run left no peak memory figure")
    endif()
    file(READ ${SANDBOX}/run.peak peak_kib)
    string(STRIP "${peak_kib}" peak_kib)
    math(EXPR peak_mib "${peak_kib} / 1024")
    set(peak_limit ${MAX_PEAK_MIB})
    if(DEFINED PEAK_FACTOR)
        math(EXPR peak_limit "${MAX_PEAK_MIB} * ${PEAK_FACTOR}")
    endif()
    message("run_program: peak resident memory ${peak_mib} MiB, at most ${peak_limit} MiB")
    if(peak_mib GREATER peak_limit)
        message(FATAL_ERROR "run_program: the run took ${peak_mib} MiB, more than the ${peak_limit} MiB of its stage")
    endif()
endif()
if(DEFINED REFUSE_OUTPUT AND output MATCHES "${REFUSE_OUTPUT}")
    message(FATAL_ERROR "run_program: the output matches '${REFUSE_OUTPUT}' (${CMAKE_MATCH_0})")
endif()
if(DEFINED EXPECT_TEXTS)
    # What the screens said at each captured frame (--texts), read in the
    # run's language (check_screen_texts.py).
    file(WRITE ${SANDBOX}/texts.out "${output}")
    execute_process(
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_screen_texts.py
                ${SANDBOX}/texts.out ${EXPECT_TEXTS} ${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/text
        RESULT_VARIABLE texts_status
        OUTPUT_VARIABLE texts_output
        ERROR_VARIABLE texts_output)
    message("${texts_output}")
    if(NOT texts_status STREQUAL "0")
        message(FATAL_ERROR "run_program: the screens do not read right in ${EXPECT_TEXTS}")
    endif()
    # Every text shown, a label of the screen's own or one the game's code
    # wrote, holds in its field on the run's stage (check_screen_fit.py).
    set(texts_class Iphone5)
    if(SETUP MATCHES "(^|\\|)screen-ipad($|\\|)")
        set(texts_class Ipad)
    elseif(SETUP MATCHES "(^|\\|)screen-iphone4($|\\|)")
        set(texts_class Iphone4)
    endif()
    execute_process(
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_screen_fit.py --shown
                ${SANDBOX}/texts.out ${EXPECT_TEXTS} ${texts_class}
                ${CMAKE_CURRENT_LIST_DIR}/../../../content/demo/ui/screens ${BUNDLE}
        RESULT_VARIABLE fit_status
        OUTPUT_VARIABLE fit_output
        ERROR_VARIABLE fit_output)
    message("${fit_output}")
    if(NOT fit_status STREQUAL "0")
        message(FATAL_ERROR "run_program: shown texts do not fit on the ${texts_class} in ${EXPECT_TEXTS}")
    endif()
endif()
if(DEFINED EXPECT_README)
    file(READ ${EXPECT_README} readme)
    # Each line of the help as docs/running.md's code block holds it: four spaces
    # in front, empty lines left empty.
    string(REGEX REPLACE "\n$" "" help "${output}")
    string(REPLACE "\n" "\n    " help "    ${help}")
    string(REGEX REPLACE "\n    \n" "\n\n" help "${help}")
    string(FIND "${readme}" "${help}\n" at)
    if(at LESS 0)
        message(FATAL_ERROR "run_program: ${EXPECT_README} does not hold the help word for word")
    endif()
endif()
if(png)
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "run_program: no screenshot at ${png}")
    endif()
    file(READ ${png} signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "run_program: ${png} is not a PNG (starts with ${signature})")
    endif()
    if(EXPECT_SCENE)
        check_screenshot(check_scene_png.py "the scene")
    endif()
    if(EXPECT_FILLED)
        check_screenshot(check_scene_png.py "a scene covering ${EXPECT_FILLED} % of it" ${EXPECT_FILLED})
    endif()
    if(EXPECT_OVERLAY)
        check_screenshot(check_overlay_png.py "the statistics strip")
    endif()
    if(EXPECT_VIGNETTE)
        check_screenshot(check_vignette_png.py "corners darkened by the compose chain")
    endif()
    if(EXPECT_OPAQUE)
        check_screenshot(check_opaque_png.py "an opaque picture")
    endif()
    if(EXPECT_UI_PANEL)
        check_screenshot(check_ui_panel_png.py "the UI panel")
    endif()
    if(EXPECT_LINES)
        check_screenshot(check_lines_png.py "the physics debug lines over the boxes")
    endif()
    if(REFUSE_LINES)
        check_screenshot(check_lines_png.py "the scene without debug lines" --none)
    endif()
    if(DEFINED EXPECT_LIKE_PNG)
        set(region)
        if(DEFINED LIKE_PNG_REGION)
            set(region --region ${LIKE_PNG_REGION})
        endif()
        check_screenshot(check_golden_png.py "what ${EXPECT_LIKE_PNG} shows" ${EXPECT_LIKE_PNG}
                         ${region})
    endif()
endif()
foreach(shot ${shots})
    # FRAME:GOLDEN, or FRAME:GOLDEN@X0,Y0,X1,Y1 to compare that rectangle
    # alone (a reward list, whose every row must show).
    set(shot_region)
    if(shot MATCHES "^(.+)@([0-9]+,[0-9]+,[0-9]+,[0-9]+)$")
        set(shot_region ${CMAKE_MATCH_2})
        set(shot ${CMAKE_MATCH_1})
    endif()
    string(REGEX MATCH "^([^:]+):(.+)$" shot "${shot}")
    set(png ${SANDBOX}/frame_${CMAKE_MATCH_1}.png)
    set(golden ${CMAKE_MATCH_2})
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "run_program: no picture of frame ${CMAKE_MATCH_1} at ${png}")
    endif()
    if(golden STREQUAL "-")
        # A moment only for what its screens say (EXPECT_TEXTS).
        continue()
    endif()
    set(region)
    if(shot_region)
        set(region --region ${shot_region})
    elseif(DEFINED LIKE_PNG_REGION)
        set(region --region ${LIKE_PNG_REGION})
    endif()
    check_screenshot(check_golden_png.py "what ${golden} shows" ${golden} ${region})
endforeach()
if(DEFINED EXPECT_GOLDEN)
    if(NOT DEFINED GOLDEN_TAGS)
        set(GOLDEN_TAGS level)
    endif()
    set(golden_output "${output}")
    if(store_run AND EXISTS ${SANDBOX}/first_login.out)
        # A store run's golden covers both starts: what the first log-in
        # already bought (the App Store's promoted offers) is part of it.
        file(READ ${SANDBOX}/first_login.out first_output)
        set(golden_output "${first_output}${output}")
    endif()
    string(REGEX MATCHALL "\\[(${GOLDEN_TAGS})\\][^\n]*\n" level_lines "${golden_output}")
    if(DEFINED GOLDEN_FROM_LAST)
        # The scenario the golden holds begins again when the servers say
        # so (the server's profile starts the boot again at a moment their
        # clock decides): its lines are those from the last that matches.
        set(from_last -1)
        set(index 0)
        foreach(line ${level_lines})
            if(line MATCHES "${GOLDEN_FROM_LAST}")
                set(from_last ${index})
            endif()
            math(EXPR index "${index} + 1")
        endforeach()
        if(from_last LESS 0)
            message(FATAL_ERROR "run_program: no [${GOLDEN_TAGS}] line matches '${GOLDEN_FROM_LAST}'")
        endif()
        list(SUBLIST level_lines ${from_last} -1 level_lines)
    endif()
    string(JOIN "" level_log ${level_lines})
    if(DEFINED GOLDEN_SEQUENCES)
        # Machines that run side by side (a session's log-in walk, the
        # start-up beside it, the answers of requests sent together) print
        # in an order the replies' timing decides. Each regex names one
        # machine's lines: they keep their order, the machines follow one
        # another as listed, and lines of none come last in theirs.
        set(level_log "")
        set(rest ${level_lines})
        foreach(sequence ${GOLDEN_SEQUENCES})
            set(left)
            foreach(line ${rest})
                if(line MATCHES "${sequence}")
                    string(APPEND level_log "${line}")
                else()
                    list(APPEND left "${line}")
                endif()
            endforeach()
            set(rest ${left})
        endforeach()
        string(JOIN "" rest_log ${rest})
        string(APPEND level_log "${rest_log}")
    endif()
    if(NOT DEFINED RUN_OF)
        file(WRITE ${SANDBOX}/level.log "${level_log}")
    endif()
    file(READ ${EXPECT_GOLDEN} golden)
    if(GOLDEN_BEGINS)
        # The run goes on past the golden's scenario: cut its lines to the
        # golden's length.
        string(LENGTH "${golden}" golden_length)
        string(SUBSTRING "${level_log}" 0 ${golden_length} level_log)
    endif()
    if(GOLDEN_PREFIX)
        # Cut the golden log to the short run's length: a run that traced
        # nothing or traced a line of its own does not begin it.
        string(LENGTH "${level_log}" level_length)
        string(SUBSTRING "${golden}" 0 ${level_length} golden)
        if(level_log STREQUAL "")
            message(FATAL_ERROR "run_program: the run printed no [${GOLDEN_TAGS}] lines")
        endif()
    endif()
    if(NOT level_log STREQUAL golden)
        message(FATAL_ERROR "run_program: the [${GOLDEN_TAGS}] lines differ from ${EXPECT_GOLDEN} "
                            "(this run's are in ${SANDBOX}/level.log)")
    endif()
endif()
if(DEFINED EXPECT_CSV)
    string(REGEX MATCHALL "\\[${CSV_TAG}\\] [^\n]*\n" csv_lines "${output}")
    string(JOIN "" csv_rows ${csv_lines})
    string(REPLACE "[${CSV_TAG}] " "" csv_rows "${csv_rows}")
    file(READ ${EXPECT_CSV} golden)
    string(REGEX MATCH "^[^\n]*\n" csv_header "${golden}")
    string(LENGTH "${csv_header}" header_length)
    string(SUBSTRING "${golden}" ${header_length} -1 golden_rows)
    if(NOT DEFINED RUN_OF)
        file(WRITE ${SANDBOX}/${CSV_TAG}.csv "${csv_header}${csv_rows}")
    endif()
    # A short run never takes the new golden rows: it would cut them; nor
    # does a longer one: it would add its own.
    set(write_golden OFF)
    if("$ENV{VERTIX_WRITE_GOLDEN}" STREQUAL "1" AND NOT GOLDEN_PREFIX AND NOT GOLDEN_BEGINS)
        set(write_golden ON)
    endif()
    if(write_golden)
        file(WRITE ${EXPECT_CSV} "${csv_header}${csv_rows}")
    else()
        # An update mode that runs the game ahead of the drawing may trace
        # one frame more before the program stops: the golden rows must
        # begin the run's.
        string(LENGTH "${golden_rows}" golden_length)
        string(LENGTH "${csv_rows}" csv_length)
        if(GOLDEN_PREFIX AND csv_length LESS golden_length)
            # A short run's rows begin the golden ones.
            string(SUBSTRING "${golden_rows}" 0 ${csv_length} golden_rows)
            set(csv_start "${csv_rows}")
        elseif(csv_length LESS golden_length)
            set(csv_start "${csv_rows}")
        else()
            string(SUBSTRING "${csv_rows}" 0 ${golden_length} csv_start)
        endif()
    endif()
    if(NOT write_golden AND NOT csv_start STREQUAL golden_rows)
        message(FATAL_ERROR "run_program: the [${CSV_TAG}] rows differ from ${EXPECT_CSV} "
                            "(this run's are in ${SANDBOX}/${CSV_TAG}.csv)")
    endif()
    if(csv_rows STREQUAL "")
        message(FATAL_ERROR "run_program: the run printed no [${CSV_TAG}] rows")
    endif()
endif()
if(DEFINED EXPECT_WAV)
    set(wav_golden)
    if(DEFINED EXPECT_LIKE_WAV)
        set(wav_golden ${EXPECT_LIKE_WAV})
    endif()
    check_recording(${SANDBOX}/${EXPECT_WAV} "${wav_golden}")
endif()
if(DEFINED SAME_WAV)
    # Another run of the same arguments: the same samples.
    execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_wav.py --same
                            ${SANDBOX}/${EXPECT_WAV} ${SAME_WAV}
                    RESULT_VARIABLE same_status OUTPUT_VARIABLE same_output ERROR_VARIABLE same_output)
    message("${same_output}")
    if(NOT same_status EQUAL 0)
        message(FATAL_ERROR "run_program: the recording does not repeat")
    endif()
endif()
if(DEFINED EXPECT_FOG_PNG)
    set(png ${SANDBOX}/${EXPECT_FOG_PNG})
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "run_program: no fog-of-war picture at ${png}")
    endif()
    check_screenshot(check_fog_png.py "the fog of war cleared along the camera's path")
endif()
if(DEFINED EXPECT_RING_PNG)
    set(png ${SANDBOX}/${EXPECT_RING_PNG})
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "run_program: no ring picture at ${png}")
    endif()
    check_screenshot(check_ring_png.py "the formation's rings with the enemies on them")
endif()
if(DEFINED EXPECT_STRIP_PNG)
    set(png ${SANDBOX}/${EXPECT_STRIP_PNG})
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "run_program: no strip at ${png}")
    endif()
    check_screenshot(check_strip_png.py "the hero in every frame of a moving camera" ${STRIP_COUNT})
endif()
if(DEFINED LIKE_STRIP)
    string(REGEX MATCH "^([^:]+):(.+)$" strip "${LIKE_STRIP}")
    set(png ${SANDBOX}/${CMAKE_MATCH_1})
    set(golden ${CMAKE_MATCH_2})
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "run_program: no strip at ${png}")
    endif()
    check_screenshot(check_golden_png.py "what ${golden} shows" ${golden})
endif()
if(DEFINED EXPECT_FILE)
    string(REPLACE "|" ";" patterns "${EXPECT_FILE}")
    foreach(pattern ${patterns})
        file(GLOB found ${SANDBOX}/${pattern})
        if(NOT found)
            message(FATAL_ERROR "run_program: the run left no file ${SANDBOX}/${pattern}")
        endif()
    endforeach()
endif()
