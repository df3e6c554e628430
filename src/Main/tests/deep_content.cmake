# Content nested as deeply as the game's readers take it and deeper, for the
# program tests that run it on the threads with the smallest stacks (the
# update thread of update mode 3, the resource loader's workers). Made in
# ${KQ_DEEP_CONTENT} by the project's own compilers:
#   calls.swf       an AS2 function calling itself without end
#                   (content/demo/ui/deep/calls.swf.xml)
#   as3_calls.swf   the same in AS3 (content/demo/ui/deep/as3_calls)
#   clips.swf       a chain of 300 distinct clips, each placing the next in
#                   its first frame (the source is written below)
#   nest240.bdae    the demo scene with a chain of 240 nested empty nodes
#                   under its node "block" (written below from
#                   content/demo/demo.scene.xml)
#   as3_nest.swf    an AS3 movie nesting 400 sprites by script (addChild)
#                   and letting a chain of 3,000 go
#                   (content/demo/ui/deep/as3_nest)
#   guiN.gui.xml    the demo's GUI file with its window's widgets at the
#                   bottom of a chain of N nested edit boxes (written below
#                   from content/demo/gui/demo.gui.xml): 59 make the deepest
#                   file the GUI takes, 64 levels, and 60 one level more
#   graph_stack_*.graphml  a board pushing graphs on the hero without end,
#                   the stacked graph each push brings, which runs the one
#                   below it, and a graph loading itself as its own
#                   sub-graph (content/demo/deep/graph_stack_*.graph)
#   hang_chain.graphml  a board hanging ten objects each on the one before
#                   (content/demo/deep/hang_chain.graph)
set(KQ_DEEP_CONTENT ${CMAKE_CURRENT_BINARY_DIR}/deep)
set(kq_deep_source ${PROJECT_SOURCE_DIR}/content/demo/ui/deep)
file(MAKE_DIRECTORY ${KQ_DEEP_CONTENT})

# Written at configure time, and only when changed, so that a build does not
# compile them again.
function(kq_deep_write name text)
    set(path ${KQ_DEEP_CONTENT}/${name})
    set(old "")
    if(EXISTS ${path})
        file(READ ${path} old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE ${path} "${text}")
    endif()
endfunction()

set(kq_chain "<movie version=\"8\" width=\"1136\" height=\"640\" rate=\"30\">\n")
foreach(id RANGE 300 1 -1)
    math(EXPR next "${id} + 1")
    if(id EQUAL 300)
        string(APPEND kq_chain "  <sprite id=\"${id}\"><frame/></sprite>\n")
    else()
        string(APPEND kq_chain "  <sprite id=\"${id}\"><frame><place depth=\"1\" id=\"${next}\"/></frame></sprite>\n")
    endif()
endforeach()
string(APPEND kq_chain "  <frame><place depth=\"1\" id=\"1\"/></frame>\n  <frame/>\n</movie>\n")
kq_deep_write(clips.swf.xml "${kq_chain}")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/content/demo/demo.scene.xml)
file(READ ${PROJECT_SOURCE_DIR}/content/demo/demo.scene.xml kq_scene)
set(kq_anchor "<instance_geometry url=\"#cube\"><bind_material material=\"#block\"/></instance_geometry>")
set(kq_nodes "")
set(kq_ends "")
foreach(level RANGE 1 240)
    string(APPEND kq_nodes "<node id=\"deep${level}\" name=\"deep${level}\" position=\"0 0 0.001\">")
    string(APPEND kq_ends "</node>")
endforeach()
string(FIND "${kq_scene}" "${kq_anchor}" kq_at)
if(kq_at LESS 0)
    message(FATAL_ERROR "content/demo/demo.scene.xml has no node \"block\" to nest the chain in")
endif()
string(REPLACE "${kq_anchor}" "${kq_anchor}${kq_nodes}${kq_ends}" kq_scene "${kq_scene}")
kq_deep_write(nest240.scene.xml "${kq_scene}")

add_custom_command(
    OUTPUT ${KQ_DEEP_CONTENT}/calls.swf ${KQ_DEEP_CONTENT}/clips.swf
    COMMAND swf_compile ${kq_deep_source}/calls.swf.xml ${KQ_DEEP_CONTENT}/calls.swf
    COMMAND swf_compile ${KQ_DEEP_CONTENT}/clips.swf.xml ${KQ_DEEP_CONTENT}/clips.swf
    DEPENDS swf_compile ${kq_deep_source}/calls.swf.xml ${KQ_DEEP_CONTENT}/clips.swf.xml
    COMMENT "Compiling the deeply nested test movies")
# The scene's textures are the demo's, found beside its source.
add_custom_command(
    OUTPUT ${KQ_DEEP_CONTENT}/nest240.bdae
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/content/demo/crate.png
            ${KQ_DEEP_CONTENT}/crate.png
    COMMAND bdae_compile --zip ${KQ_DEEP_CONTENT}/nest240.scene.xml ${KQ_DEEP_CONTENT}/nest240.bdae
    DEPENDS bdae_compile ${KQ_DEEP_CONTENT}/nest240.scene.xml
    COMMENT "Compiling the deeply nested test scene")
# The edit boxes go between the window's attributes and its first child,
# and their ends before the window's own end (the element before the
# message box).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/content/demo/gui/demo.gui.xml)
file(READ ${PROJECT_SOURCE_DIR}/content/demo/gui/demo.gui.xml kq_gui)
string(FIND "${kq_gui}" "<element type=\"window\">" kq_window)
set(kq_window_end "  </element>\n  <element type=\"messageBox\">")
string(FIND "${kq_gui}" "${kq_window_end}" kq_window_close)
if(kq_window LESS 0 OR kq_window_close LESS 0)
    message(FATAL_ERROR "content/demo/gui/demo.gui.xml has no window before its message box to nest in")
endif()
string(SUBSTRING "${kq_gui}" ${kq_window} -1 kq_from_window)
string(FIND "${kq_from_window}" "</attributes>" kq_attributes_end)
math(EXPR kq_children "${kq_window} + ${kq_attributes_end} + 13")
math(EXPR kq_children_length "${kq_window_close} - ${kq_children}")
string(SUBSTRING "${kq_gui}" 0 ${kq_children} kq_gui_head)
string(SUBSTRING "${kq_gui}" ${kq_children} ${kq_children_length} kq_gui_children)
string(SUBSTRING "${kq_gui}" ${kq_window_close} -1 kq_gui_tail)
foreach(kq_boxes 59 60)
    set(kq_opens "")
    set(kq_closes "")
    foreach(level RANGE 1 ${kq_boxes})
        math(EXPR kq_id "5000 + ${level}")
        string(APPEND kq_opens "<element type=\"editBox\"><attributes><int name=\"Id\" value=\"${kq_id}\"/>"
               "<string name=\"Caption\" value=\"\"/><rect name=\"Rect\" value=\"0, 0, 480, 380\"/>"
               "<bool name=\"Visible\" value=\"true\"/><bool name=\"NoClip\" value=\"true\"/></attributes>\n")
        string(APPEND kq_closes "</element>")
    endforeach()
    kq_deep_write(gui${kq_boxes}.gui.xml
                  "${kq_gui_head}\n${kq_opens}${kq_gui_children}${kq_closes}\n${kq_gui_tail}")
endforeach()

kq_haxe_movie(kq_deep_as3_calls as3_calls ${kq_deep_source}/as3_calls Main.hx)
kq_haxe_movie(kq_deep_as3_nest as3_nest ${kq_deep_source}/as3_nest Main.hx)
foreach(kq_graph graph_stack_board graph_stack_run graph_stack_own hang_chain)
    add_custom_command(
        OUTPUT ${KQ_DEEP_CONTENT}/${kq_graph}.graphml
        COMMAND graph_compile ${PROJECT_SOURCE_DIR}/content/demo/deep/${kq_graph}.graph
                ${KQ_DEEP_CONTENT}/${kq_graph}.graphml
        DEPENDS graph_compile ${PROJECT_SOURCE_DIR}/content/demo/deep/${kq_graph}.graph
        COMMENT "Compiling the deep test graph ${kq_graph}")
endforeach()
add_custom_target(deep_content ALL
                  DEPENDS ${KQ_DEEP_CONTENT}/calls.swf ${KQ_DEEP_CONTENT}/clips.swf
                          ${KQ_DEEP_CONTENT}/graph_stack_board.graphml ${KQ_DEEP_CONTENT}/graph_stack_run.graphml
                          ${KQ_DEEP_CONTENT}/graph_stack_own.graphml ${KQ_DEEP_CONTENT}/hang_chain.graphml
                          ${KQ_DEEP_CONTENT}/nest240.bdae)
