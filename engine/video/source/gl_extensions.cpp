/*
 * Turns the version and extension texts that GL reports into a set of flags, and those flags into
 * the driver's feature bits. The version is parsed and capped, the names are matched against a
 * table whose positions are the flag indices, and derived flags are added. Flags can then be
 * switched off per driver type before the features are computed. The extension set carries the
 * state between these steps, so masking has an effect only after the fill, which clears the set,
 * and before the feature step, which reads it. A version of 0 reports failure.
 */
#include "vertix/video/gl_extensions.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "vertix/logger.h"

namespace vertix::video {

namespace {

// The position of a name is its flag index, so the order must match the EGLE enumerators exactly;
// a name inserted in the middle shifts every later flag. One name too many does not compile, but
// one too few leaves a null pointer at the end, which findExtension would read through.
const char* const kExtensionNames[EGLE_RECOGNISED_COUNT] = {
    "GL_ARB_multitexture",
    "GL_ARB_transpose_matrix",
    "GL_ARB_multisample",
    "GL_ARB_texture_env_add",
    "GL_ARB_texture_cube_map",
    "GL_ARB_texture_compression",
    "GL_ARB_texture_border_clamp",
    "GL_ARB_point_parameters",
    "GL_ARB_vertex_blend",
    "GL_ARB_matrix_palette",
    "GL_ARB_texture_env_combine",
    "GL_ARB_texture_env_crossbar",
    "GL_ARB_texture_env_dot3",
    "GL_ARB_texture_mirrored_repeat",
    "GL_ARB_depth_texture",
    "GL_ARB_shadow",
    "GL_ARB_shadow_ambient",
    "GL_ARB_window_pos",
    "GL_ARB_vertex_program",
    "GL_ARB_fragment_program",
    "GL_ARB_vertex_buffer_object",
    "GL_ARB_occlusion_query",
    "GL_ARB_shader_objects",
    "GL_ARB_vertex_shader",
    "GL_ARB_fragment_shader",
    "GL_ARB_shading_language_100",
    "GL_ARB_texture_non_power_of_two",
    "GL_ARB_point_sprite",
    "GL_ARB_fragment_program_shadow",
    "GL_ARB_draw_buffers",
    "GL_ARB_texture_rectangle",
    "GL_ARB_color_buffer_float",
    "GL_ARB_half_float_pixel",
    "GL_ARB_texture_float",
    "GL_ARB_pixel_buffer_object",
    "GL_ARB_depth_buffer_float",
    "GL_ARB_draw_instanced",
    "GL_ARB_framebuffer_object",
    "GL_ARB_framebuffer_sRGB",
    "GL_ARB_geometry_shader4",
    "GL_ARB_half_float_vertex",
    "GL_ARB_instanced_arrays",
    "GL_ARB_map_buffer_range",
    "GL_ARB_texture_buffer_object",
    "GL_ARB_texture_compression_rgtc",
    "GL_ARB_texture_rg",
    "GL_ARB_vertex_array_object",
    "GL_ARB_uniform_buffer_object",
    "GL_ARB_compatibility",
    "GL_ARB_copy_buffer",
    "GL_ARB_shader_texture_lod",
    "GL_ARB_depth_clamp",
    "GL_ARB_draw_elements_base_vertex",
    "GL_ARB_fragment_coord_conventions",
    "GL_ARB_provoking_vertex",
    "GL_ARB_seamless_cube_map",
    "GL_ARB_sync",
    "GL_ARB_texture_multisample",
    "GL_ARB_vertex_array_bgra",
    "GL_ARB_draw_buffers_blend",
    "GL_ARB_sample_shading",
    "GL_ARB_texture_cube_map_array",
    "GL_ARB_texture_gather",
    "GL_ARB_texture_query_lod",
    "GL_ARB_shading_language_include",
    "GL_ARB_texture_compression_bptc",
    "GL_ARB_blend_func_extended",
    "GL_ARB_explicit_attrib_location",
    "GL_ARB_occlusion_query2",
    "GL_ARB_sampler_objects",
    "GL_ARB_shader_bit_encoding",
    "GL_ARB_texture_rgb10_a2ui",
    "GL_ARB_texture_swizzle",
    "GL_ARB_timer_query",
    "GL_ARB_vertex_type_2_10_10_10_rev",
    "GL_ARB_draw_indirect",
    "GL_ARB_gpu_shader5",
    "GL_ARB_gpu_shader_fp64",
    "GL_ARB_shader_subroutine",
    "GL_ARB_tessellation_shader",
    "GL_ARB_texture_buffer_object_rgb32",
    "GL_ARB_transform_feedback2",
    "GL_ARB_transform_feedback3",
    "GL_ARB_ES2_compatibility",
    "GL_ARB_get_program_binary",
    "GL_ARB_separate_shader_objects",
    "GL_ARB_shader_precision",
    "GL_ARB_vertex_attrib_64bit",
    "GL_ARB_viewport_array",
    "GL_ARB_cl_event",
    "GL_ARB_debug_output",
    "GL_ARB_robustness",
    "GL_ARB_shader_stencil_export",
    "GL_ARB_base_instance",
    "GL_ARB_shading_language_420pack",
    "GL_ARB_transform_feedback_instanced",
    "GL_ARB_compressed_texture_pixel_storage",
    "GL_ARB_conservative_depth",
    "GL_ARB_internalformat_query",
    "GL_ARB_map_buffer_alignment",
    "GL_ARB_shader_atomic_counters",
    "GL_ARB_shader_image_load_store",
    "GL_ARB_shading_language_packing",
    "GL_ARB_texture_storage",
    "GL_KHR_texture_compression_astc_ldr",
    "GL_KHR_debug",
    "GL_ARB_arrays_of_arrays",
    "GL_ARB_clear_buffer_object",
    "GL_ARB_compute_shader",
    "GL_ARB_copy_image",
    "GL_ARB_texture_view",
    "GL_ARB_vertex_attrib_binding",
    "GL_ARB_robustness_isolation",
    "GL_ARB_ES3_compatibility",
    "GL_ARB_explicit_uniform_location",
    "GL_ARB_fragment_layer_viewport",
    "GL_ARB_framebuffer_no_attachments",
    "GL_ARB_internalformat_query2",
    "GL_ARB_invalidate_subdata",
    "GL_ARB_multi_draw_indirect",
    "GL_ARB_program_interface_query",
    "GL_ARB_robust_buffer_access_behavior",
    "GL_ARB_shader_image_size",
    "GL_ARB_shader_storage_buffer_object",
    "GL_ARB_stencil_texturing",
    "GL_ARB_texture_buffer_range",
    "GL_ARB_texture_query_levels",
    "GL_ARB_texture_storage_multisample",
    "GL_ARB_buffer_storage",
    "GL_ARB_clear_texture",
    "GL_ARB_enhanced_layouts",
    "GL_ARB_multi_bind",
    "GL_ARB_query_buffer_object",
    "GL_ARB_texture_mirror_clamp_to_edge",
    "GL_ARB_texture_stencil8",
    "GL_ARB_vertex_type_10f_11f_11f_rev",
    "GL_ARB_bindless_texture",
    "GL_ARB_compute_variable_group_size",
    "GL_ARB_indirect_parameters",
    "GL_ARB_seamless_cubemap_per_texture",
    "GL_ARB_shader_draw_parameters",
    "GL_ARB_shader_group_vote",
    "GL_ARB_sparse_texture",
    "GL_EXT_abgr",
    "GL_EXT_blend_color",
    "GL_EXT_polygon_offset",
    "GL_EXT_texture",
    "GL_EXT_texture3D",
    "GL_SGIS_texture_filter4",
    "GL_EXT_subtexture",
    "GL_EXT_copy_texture",
    "GL_EXT_histogram",
    "GL_EXT_convolution",
    "GL_SGI_color_matrix",
    "GL_SGI_color_table",
    "GL_SGIS_pixel_texture",
    "GL_SGIX_pixel_texture",
    "GL_SGIS_texture4D",
    "GL_SGI_texture_color_table",
    "GL_EXT_cmyka",
    "GL_EXT_texture_object",
    "GL_SGIS_detail_texture",
    "GL_SGIS_sharpen_texture",
    "GL_EXT_packed_pixels",
    "GL_SGIS_texture_lod",
    "GL_SGIS_multisample",
    "GL_EXT_rescale_normal",
    "GL_EXT_vertex_array",
    "GL_EXT_misc_attribute",
    "GL_SGIS_generate_mipmap",
    "GL_SGIX_clipmap",
    "GL_SGIX_shadow",
    "GL_SGIS_texture_edge_clamp",
    "GL_SGIS_texture_border_clamp",
    "GL_EXT_blend_minmax",
    "GL_EXT_blend_subtract",
    "GL_EXT_blend_logic_op",
    "GL_SGIX_interlace",
    "GL_SGIS_texture_select",
    "GL_SGIX_sprite",
    "GL_SGIX_texture_multi_buffer",
    "GL_EXT_point_parameters",
    "GL_SGIX_instruments",
    "GL_SGIX_texture_scale_bias",
    "GL_SGIX_framezoom",
    "GL_SGIX_tag_sample_buffer",
    "GL_SGIX_reference_plane",
    "GL_SGIX_flush_raster",
    "GL_SGIX_depth_texture",
    "GL_SGIS_fog_function",
    "GL_SGIX_fog_offset",
    "GL_HP_image_transform",
    "GL_HP_convolution_border_modes",
    "GL_SGIX_texture_add_env",
    "GL_EXT_color_subtable",
    "GL_PGI_vertex_hints",
    "GL_PGI_misc_hints",
    "GL_EXT_paletted_texture",
    "GL_EXT_clip_volume_hint",
    "GL_SGIX_list_priority",
    "GL_SGIX_ir_instrument1",
    "GL_SGIX_texture_lod_bias",
    "GL_SGIX_shadow_ambient",
    "GL_EXT_index_texture",
    "GL_EXT_index_material",
    "GL_EXT_index_func",
    "GL_EXT_index_array_formats",
    "GL_EXT_compiled_vertex_array",
    "GL_EXT_cull_vertex",
    "GL_SGIX_ycrcb",
    "GL_EXT_fragment_lighting",
    "GL_IBM_rasterpos_clip",
    "GL_HP_texture_lighting",
    "GL_EXT_draw_range_elements",
    "GL_WIN_phong_shading",
    "GL_WIN_specular_fog",
    "GL_SGIS_color_range",
    "GL_EXT_light_texture",
    "GL_SGIX_blend_alpha_minmax",
    "GL_EXT_scene_marker",
    "GL_SGIX_pixel_texture_bits",
    "GL_EXT_bgra",
    "GL_SGIX_async",
    "GL_SGIX_async_pixel",
    "GL_SGIX_async_histogram",
    "GL_INTEL_texture_scissor",
    "GL_INTEL_parallel_arrays",
    "GL_HP_occlusion_test",
    "GL_EXT_pixel_transform",
    "GL_EXT_pixel_transform_color_table",
    "GL_EXT_shared_texture_palette",
    "GL_EXT_separate_specular_color",
    "GL_EXT_secondary_color",
    "GL_EXT_texture_env",
    "GL_EXT_texture_perturb_normal",
    "GL_EXT_multi_draw_arrays",
    "GL_SUN_multi_draw_arrays",
    "GL_EXT_fog_coord",
    "GL_REND_screen_coordinates",
    "GL_EXT_coordinate_frame",
    "GL_EXT_texture_env_combine",
    "GL_APPLE_specular_vector",
    "GL_APPLE_transform_hint",
    "GL_SUNX_constant_data",
    "GL_SUN_global_alpha",
    "GL_SUN_triangle_list",
    "GL_SUN_vertex",
    "GL_EXT_blend_func_separate",
    "GL_INGR_color_clamp",
    "GL_INGR_interlace_read",
    "GL_EXT_stencil_wrap",
    "GL_EXT_422_pixels",
    "GL_NV_texgen_reflection",
    "GL_SGIX_texture_range",
    "GL_SUN_convolution_border_modes",
    "GL_EXT_texture_env_add",
    "GL_EXT_texture_lod_bias",
    "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_vertex_weighting",
    "GL_NV_light_max_exponent",
    "GL_NV_vertex_array_range",
    "GL_NV_register_combiners",
    "GL_NV_fog_distance",
    "GL_NV_texgen_emboss",
    "GL_NV_blend_square",
    "GL_NV_texture_env_combine4",
    "GL_MESA_resize_buffers",
    "GL_MESA_window_pos",
    "GL_EXT_texture_compression_s3tc",
    "GL_IBM_cull_vertex",
    "GL_IBM_multimode_draw_arrays",
    "GL_IBM_vertex_array_lists",
    "GL_3DFX_texture_compression_FXT1",
    "GL_3DFX_multisample",
    "GL_3DFX_tbuffer",
    "GL_EXT_multisample",
    "GL_SGIX_vertex_preclip",
    "GL_SGIX_vertex_preclip_hint",
    "GL_SGIX_convolution_accuracy",
    "GL_SGIX_resample",
    "GL_SGIS_point_line_texgen",
    "GL_SGIS_texture_color_mask",
    "GL_EXT_texture_env_dot3",
    "GL_ATI_texture_mirror_once",
    "GL_NV_fence",
    "GL_IBM_static_data",
    "GL_IBM_texture_mirrored_repeat",
    "GL_NV_evaluators",
    "GL_NV_packed_depth_stencil",
    "GL_NV_register_combiners2",
    "GL_NV_texture_compression_vtc",
    "GL_NV_texture_rectangle",
    "GL_NV_texture_shader",
    "GL_NV_texture_shader2",
    "GL_NV_vertex_array_range2",
    "GL_NV_vertex_program",
    "GL_SGIX_texture_coordinate_clamp",
    "GL_OML_interlace",
    "GL_OML_subsample",
    "GL_OML_resample",
    "GL_NV_copy_depth_to_color",
    "GL_ATI_envmap_bumpmap",
    "GL_ATI_fragment_shader",
    "GL_ATI_pn_triangles",
    "GL_ATI_vertex_array_object",
    "GL_EXT_vertex_shader",
    "GL_ATI_vertex_streams",
    "GL_ATI_element_array",
    "GL_SUN_mesh_array",
    "GL_SUN_slice_accum",
    "GL_NV_multisample_filter_hint",
    "GL_NV_depth_clamp",
    "GL_NV_occlusion_query",
    "GL_NV_point_sprite",
    "GL_NV_texture_shader3",
    "GL_NV_vertex_program1_1",
    "GL_EXT_shadow_funcs",
    "GL_EXT_stencil_two_side",
    "GL_ATI_text_fragment_shader",
    "GL_APPLE_client_storage",
    "GL_APPLE_element_array",
    "GL_APPLE_fence",
    "GL_APPLE_vertex_array_object",
    "GL_APPLE_vertex_array_range",
    "GL_APPLE_ycbcr_422",
    "GL_S3_s3tc",
    "GL_ATI_draw_buffers",
    "GL_ATI_texture_env_combine3",
    "GL_ATI_texture_float",
    "GL_NV_float_buffer",
    "GL_NV_fragment_program",
    "GL_NV_half_float",
    "GL_NV_pixel_data_range",
    "GL_NV_primitive_restart",
    "GL_NV_texture_expand_normal",
    "GL_NV_vertex_program2",
    "GL_ATI_map_object_buffer",
    "GL_ATI_separate_stencil",
    "GL_ATI_vertex_attrib_array_object",
    "GL_EXT_depth_bounds_test",
    "GL_EXT_texture_mirror_clamp",
    "GL_EXT_blend_equation_separate",
    "GL_MESA_pack_invert",
    "GL_MESA_ycbcr_texture",
    "GL_EXT_pixel_buffer_object",
    "GL_NV_fragment_program_option",
    "GL_NV_fragment_program2",
    "GL_NV_vertex_program2_option",
    "GL_NV_vertex_program3",
    "GL_EXT_texture_compression_dxt1",
    "GL_EXT_framebuffer_object",
    "GL_GREMEDY_string_marker",
    "GL_EXT_packed_depth_stencil",
    "GL_EXT_stencil_clear_tag",
    "GL_EXT_texture_sRGB",
    "GL_EXT_framebuffer_blit",
    "GL_EXT_framebuffer_multisample",
    "GL_MESAX_texture_stack",
    "GL_EXT_timer_query",
    "GL_EXT_gpu_program_parameters",
    "GL_APPLE_flush_buffer_range",
    "GL_NV_gpu_program4",
    "GL_NV_geometry_program4",
    "GL_EXT_geometry_shader4",
    "GL_NV_vertex_program4",
    "GL_EXT_gpu_shader4",
    "GL_EXT_draw_instanced",
    "GL_EXT_packed_float",
    "GL_EXT_texture_array",
    "GL_EXT_texture_buffer_object",
    "GL_EXT_texture_compression_latc",
    "GL_EXT_texture_compression_rgtc",
    "GL_EXT_texture_shared_exponent",
    "GL_NV_depth_buffer_float",
    "GL_NV_fragment_program4",
    "GL_NV_framebuffer_multisample_coverage",
    "GL_EXT_framebuffer_sRGB",
    "GL_NV_geometry_shader4",
    "GL_NV_parameter_buffer_object",
    "GL_EXT_draw_buffers2",
    "GL_NV_transform_feedback",
    "GL_EXT_bindable_uniform",
    "GL_EXT_texture_integer",
    "GL_GREMEDY_frame_terminator",
    "GL_NV_conditional_render",
    "GL_NV_present_video",
    "GL_EXT_transform_feedback",
    "GL_EXT_direct_state_access",
    "GL_EXT_vertex_array_bgra",
    "GL_EXT_texture_swizzle",
    "GL_NV_explicit_multisample",
    "GL_NV_transform_feedback2",
    "GL_ATI_meminfo",
    "GL_AMD_performance_monitor",
    "GL_AMD_texture_texture4",
    "GL_AMD_vertex_shader_tessellator",
    "GL_EXT_provoking_vertex",
    "GL_EXT_texture_snorm",
    "GL_AMD_draw_buffers_blend",
    "GL_APPLE_texture_range",
    "GL_APPLE_float_pixels",
    "GL_APPLE_vertex_program_evaluators",
    "GL_APPLE_aux_depth_stencil",
    "GL_APPLE_object_purgeable",
    "GL_APPLE_row_bytes",
    "GL_APPLE_rgb_422",
    "GL_NV_video_capture",
    "GL_EXT_swap_control",
    "GL_NV_copy_image",
    "GL_EXT_separate_shader_objects",
    "GL_NV_parameter_buffer_object2",
    "GL_NV_shader_buffer_load",
    "GL_NV_vertex_buffer_unified_memory",
    "GL_NV_texture_barrier",
    "GL_AMD_shader_stencil_export",
    "GL_AMD_seamless_cubemap_per_texture",
    "GL_AMD_conservative_depth",
    "GL_EXT_shader_image_load_store",
    "GL_EXT_vertex_attrib_64bit",
    "GL_NV_gpu_program5",
    "GL_NV_gpu_shader5",
    "GL_NV_shader_buffer_store",
    "GL_NV_tessellation_program5",
    "GL_NV_vertex_attrib_integer_64bit",
    "GL_NV_multisample_coverage",
    "GL_AMD_name_gen_delete",
    "GL_AMD_debug_output",
    "GL_NV_vdpau_interop",
    "GL_AMD_transform_feedback3_lines_triangles",
    "GL_AMD_depth_clamp_separate",
    "GL_EXT_texture_sRGB_decode",
    "GL_NV_texture_multisample",
    "GL_AMD_blend_minmax_factor",
    "GL_AMD_sample_positions",
    "GL_EXT_x11_sync_object",
    "GL_AMD_multi_draw_indirect",
    "GL_EXT_framebuffer_multisample_blit_scaled",
    "GL_NV_path_rendering",
    "GL_AMD_pinned_memory",
    "GL_AMD_stencil_operation_extended",
    "GL_AMD_vertex_shader_viewport_index",
    "GL_AMD_vertex_shader_layer",
    "GL_NV_bindless_texture",
    "GL_NV_shader_atomic_float",
    "GL_AMD_query_buffer_object",
    "GL_NV_compute_program5",
    "GL_NV_shader_storage_buffer_object",
    "GL_NV_shader_atomic_counters",
    "GL_NV_deep_texture3D",
    "GL_NVX_conditional_render",
    "GL_AMD_sparse_texture",
    "GLX_EXT_buffer_age",
    "GL_AMD_shader_trinary_minmax",
    "GL_INTEL_map_texture",
    "GL_NV_draw_texture",
    "GL_AMD_interleaved_elements",
    "GL_NV_bindless_multi_draw_indirect",
    "GL_NV_blend_equation_advanced",
    "GL_NV_blend_equation_advanced_coherent",
    "GL_NV_gpu_program5_mem_extended",
    "GL_AMD_shader_atomic_counter_ops",
    "WGT_NV_delay_before_swap",
    "GL_EXT_shader_integer_mix",
    "GL_NVX_gpu_memory_info",
    "GL_EXT_debug_label",
    "GL_EXT_debug_marker",
    "GL_INTEL_fragment_shader_ordering",
    "GL_AMD_occlusion_query_event",
    "GL_OES_blend_equation_separate",
    "GL_OES_blend_func_separate",
    "GL_OES_blend_subtract",
    "GL_OES_byte_coordinates",
    "GL_OES_compressed_ETC1_RGB8_texture",
    "GL_OES_compressed_ETC2_RGB8_texture",
    "GL_OES_compressed_ETC2_sRGB8_texture",
    "GL_OES_compressed_ETC2_punchthroughA_RGBA8_texture",
    "GL_OES_compressed_ETC2_punchthroughA_sRGB8_alpha_texture",
    "GL_OES_compressed_ETC2_RGBA8_texture",
    "GL_OES_compressed_ETC2_sRGB8_alpha8_texture",
    "GL_OES_compressed_EAC_R11_unsigned_texture",
    "GL_OES_compressed_EAC_R11_signed_texture",
    "GL_OES_compressed_EAC_RG11_unsigned_texture",
    "GL_OES_compressed_EAC_RG11_signed_texture",
    "GL_OES_compressed_paletted_texture",
    "GL_OES_draw_texture",
    "GL_OES_extended_matrix_palette",
    "GL_OES_fixed_point",
    "GL_OES_framebuffer_object",
    "GL_OES_matrix_get",
    "GL_OES_matrix_palette",
    "GL_OES_point_size_array",
    "GL_OES_point_sprite",
    "GL_OES_query_matrix",
    "GL_OES_read_format",
    "GL_OES_single_precision",
    "GL_OES_stencil_wrap",
    "GL_OES_texture_cube_map",
    "GL_OES_texture_env_crossbar",
    "GL_OES_texture_mirrored_repeat",
    "GL_OES_EGL_image",
    "GL_OES_depth24",
    "GL_OES_depth32",
    "GL_OES_element_index_uint",
    "GL_OES_fbo_render_mipmap",
    "GL_OES_fragment_precision_high",
    "GL_OES_mapbuffer",
    "GL_OES_rgb8_rgba8",
    "GL_OES_stencil1",
    "GL_OES_stencil4",
    "GL_OES_stencil8",
    "GL_OES_texture_3D",
    "GL_OES_texture_float_linear",
    "GL_OES_texture_half_float_linear",
    "GL_OES_texture_float",
    "GL_OES_texture_half_float",
    "GL_OES_texture_npot",
    "GL_OES_vertex_half_float",
    "GL_AMD_compressed_3DC_texture",
    "GL_AMD_compressed_ATC_texture",
    "GL_EXT_texture_type_2_10_10_10_REV",
    "GL_OES_depth_texture",
    "GL_OES_packed_depth_stencil",
    "GL_OES_standard_derivatives",
    "GL_OES_vertex_type_10_10_10_2",
    "GL_OES_get_program_binary",
    "GL_AMD_program_binary_Z400",
    "GL_EXT_texture_format_BGRA8888",
    "GL_IMG_read_format",
    "GL_IMG_texture_compression_pvrtc",
    "GL_QCOM_driver_control",
    "GL_QCOM_performance_monitor_global_mode",
    "GL_IMG_user_clip_plane",
    "GL_IMG_texture_env_enhanced_fixed_function",
    "GL_APPLE_texture_2D_limited_npot",
    "GL_QCOM_writeonly_rendering",
    "GL_QCOM_extended_get",
    "GL_QCOM_extended_get2",
    "GL_EXT_discard_framebuffer",
    "GL_EXT_read_format_bgra",
    "GL_IMG_program_binary",
    "GL_IMG_shader_binary",
    "GL_QCOM_tiled_rendering",
    "GL_OES_vertex_array_object",
    "GL_NV_coverage_sample",
    "GL_NV_depth_nonlinear",
    "GL_IMG_multisampled_render_to_texture",
    "GL_OES_EGL_sync",
    "GL_EXT_shader_texture_lod",
    "GL_APPLE_framebuffer_multisample",
    "GL_APPLE_texture_format_BGRA8888",
    "GL_APPLE_texture_max_level",
    "GL_ARM_mali_shader_binary",
    "GL_ARM_rgba8",
    "GL_ANGLE_framebuffer_blit",
    "GL_ANGLE_framebuffer_multisample",
    "GL_VIV_shader_binary",
    "GL_EXT_frag_depth",
    "GL_OES_EGL_image_external",
    "GL_DMP_shader_binary",
    "GL_QCOM_alpha_test",
    "GL_EXT_unpack_subimage",
    "GL_NV_draw_buffers",
    "GL_NV_fbo_color_attachments",
    "GL_NV_read_buffer",
    "GL_NV_read_depth_stencil",
    "GL_NV_texture_compression_s3tc_update",
    "GL_NV_texture_npot_2D_mipmap",
    "GL_EXT_color_buffer_half_float",
    "GL_EXT_occlusion_query_boolean",
    "GL_EXT_shadow_samplers",
    "GL_EXT_texture_rg",
    "GL_EXT_sRGB",
    "GL_EXT_multisampled_render_to_texture",
    "GL_EXT_robustness",
    "GL_EXT_texture_storage",
    "GL_ANGLE_instanced_arrays",
    "GL_ANGLE_pack_reverse_row_order",
    "GL_ANGLE_texture_compression_dxt3",
    "GL_ANGLE_texture_compression_dxt5",
    "GL_ANGLE_texture_usage",
    "GL_ANGLE_translated_shader_source",
    "GL_FJ_shader_binary_GCCSO",
    "GL_OES_required_internalformat",
    "GL_OES_surfaceless_context",
    "GL_QCOM_binning_control",
    "GL_ARM_mali_program_binary",
    "GL_EXT_map_buffer_range",
    "GL_EXT_shader_framebuffer_fetch",
    "GL_APPLE_copy_texture_levels",
    "GL_APPLE_sync",
    "GL_EXT_multiview_draw_buffers",
    "GL_NV_packed_float",
    "GL_NV_texture_compression_s3tc",
    "GL_NV_3dvision_settings",
    "GL_NV_texture_compression_latc",
    "GL_NV_platform_binary",
    "GL_NV_pack_subimage",
    "GL_NV_texture_array",
    "GL_NV_pixel_buffer_object",
    "GL_NV_bgr",
    "GL_OES_depth_texture_cube_map",
    "GL_EXT_color_buffer_float",
    "GL_ANGLE_depth_texture",
    "GL_ANGLE_program_binary",
    "GL_IMG_texture_compression_pvrtc2",
    "GL_NV_draw_instanced",
    "GL_NV_framebuffer_blit",
    "GL_NV_framebuffer_multisample",
    "GL_NV_generate_mipmap_sRGB",
    "GL_NV_instanced_arrays",
    "GL_NV_shadow_samplers_array",
    "GL_NV_shadow_samplers_cube",
    "GL_NV_sRGB_formats",
    "GL_NV_texture_border_clamp",
    "GL_EXT_disjoint_timer_query",
    "GL_EXT_draw_buffers",
    "GL_EXT_sRGB_write_control",
    "GL_EXT_pvrtc_sRGB",
    "GL_EXT_instanced_arrays",
    "GL_NV_copy_buffer",
    "GL_NV_explicit_attrib_location",
    "GL_NV_non_square_matrices",
    "GL_OES_texture_compression_astc",
    "GL_OES_compressed_ETC1_RGB8_sub_texture",
    "GL_IMG_texture_format_BGRA8888",
    "GL_IMG_texture_npot",
};

// Compares a piece of a longer text, given by pointer and length, with a whole terminated string.
// The piece needs no terminator of its own.
bool equalsIgnoringCase(const char* a, size_t length, const char* b) {
    for (size_t i = 0; i < length; ++i) {
        // The test for the end of b comes first, so b is never read past its terminator when it is
        // the shorter one. The casts matter because tolower is undefined for negative values other
        // than EOF, which a signed char can hold.
        if (b[i] == '\0' || std::tolower(static_cast<unsigned char>(a[i])) !=
                                std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    // Both must end together. Without this, the piece GL_EXT_texture would also match the table's
    // GL_EXT_texture3D, of which it is only the beginning.
    return b[length] == '\0';
}

// A plain search through the table for each reported name, which is acceptable because it runs
// during driver set-up and not per draw. The first match wins.
uint32_t findExtension(const char* name, size_t length) {
    for (uint32_t i = 0; i < EGLE_RECOGNISED_COUNT; ++i) {
        if (equalsIgnoringCase(name, length, kExtensionNames[i])) {
            return i;
        }
    }
    // An unknown name gives EGLE_COUNT, not EGLE_RECOGNISED_COUNT. initGLExtensions passes this
    // value straight to CGLExtensionSet::set, so it must remain an index that set accepts.
    return EGLE_COUNT;
}

// Versions are major times 100 plus minor times 10. A 110 fits only the ES 1 driver, 200 only the
// ES 2 driver, and 320 both the ES 2 and ES 3 drivers.
bool versionFits(uint32_t driverType, uint32_t version) {
    switch (driverType) {
        case kGLDriverES1:
            // The lower bound of 1 turns away 0, which parseGLVersion returns for a text without a
            // version.
            return version >= 1 && version <= 199;
        case kGLDriverES2:
            // There is no upper bound, so the ES 2 driver also accepts a context of version 3 or
            // later.
            return version >= 200;
        case kGLDriverES3:
            return version >= 300;
        default:
            return false;
    }
}

}  // namespace

// Only indices with a table row have a name. The derived EGLX flags and the value for an unknown
// extension are not in the table.
const char* getGLExtensionName(uint32_t index) {
    return index < EGLE_RECOGNISED_COUNT ? kExtensionNames[index] : "unknown";
}

// Skips to the first digit and reads major and minor from there: "OpenGL ES 3.2" gives 320 and
// "OpenGL ES-CM 1.1" gives 110. Null, or a text without digits, gives 0.
uint32_t parseGLVersion(const char* versionText) {
    if (versionText == nullptr) {
        return 0;
    }
    const char* p = versionText;
    // Bytes with the high bit set are not digits either.
    while (*p != '\0' && !(*p >= '0' && *p <= '9')) {
        ++p;
    }
    unsigned major = 0;
    unsigned minor = 0;
    const int read = std::sscanf(p, "%u.%u", &major, &minor);
    // With no digits left, p stands at the terminator and sscanf returns EOF, which is negative;
    // testing for less than 1 covers that as well as a count of 0.
    if (read < 1) {
        return 0;
    }
    // A major number alone is enough: "3" counts as 3.0 and gives 300.
    if (read < 2) {
        minor = 0;
    }
    return major * 100u + minor * 10u;
}

// Returns the version in use, or 0 when it does not suit the driver type. In that case the set is
// left as it was, because it is cleared only after the check.
uint32_t initGLExtensions(uint32_t driverType, uint32_t versionLimit, const char* versionText,
                          const char* extensionsText, CGLExtensionSet& set) {
    uint32_t version = parseGLVersion(versionText);
    // The cap applies before the fit test and before any flag is derived. A 320 context with a
    // limit of 200 is treated as 200 from here on, so core ES 3 abilities no longer count; an ES 3
    // driver with that limit fails.
    if (versionLimit != 0 && version >= versionLimit) {
        version = versionLimit;
    }
    if (!versionFits(driverType, version)) {
        // The number is split back into its parts: 110 is logged as 1 and 1, 200 as 2 and 0.
        logf(ELL_ERROR, "insufficient OpenGL%s version (%u.%u)", "|ES", version / 100,
             (version % 100) / 10);
        return 0;
    }

    // Flags from an earlier call must not survive, since the walk below only switches flags on.
    set.clear();
    // A private copy, so that the walk below never depends on the GL text
    // staying put.
    const std::string text = extensionsText != nullptr ? extensionsText : "";
    // A hundred lines and more on every start: shown only when asked for.
    log("Available OpenGL extensions:", ELL_DEBUG);
    // Cuts the text at single spaces. For "A  B", with two spaces, the pieces are A, an empty one
    // that is skipped, and B. A null or empty text gives one empty piece and the loop ends.
    size_t start = 0;
    for (;;) {
        const size_t space = text.find(' ', start);
        // The last name counts even without a trailing space: drivers differ
        // in whether they end the list with one.
        const size_t end = space == std::string::npos ? text.size() : space;
        // Empty pieces come from doubled, leading or trailing spaces. They are neither looked up
        // nor logged.
        if (end > start) {
            const uint32_t index = findExtension(text.data() + start, end - start);
            set.set(index, true);
            // The piece inside the text has no terminator, so it is copied into a string before it
            // is printed with %s.
            const std::string name = text.substr(start, end - start);
            logf(ELL_DEBUG, "\t%s", name.c_str());
        }
        // This test comes after the piece has been handled, so the last name is still processed.
        // It also keeps the start from being computed out of npos.
        if (space == std::string::npos) {
            break;
        }
        start = space + 1;
    }

    // Taken from the capped version, not from what the context reported.
    const bool es3 = version >= 300;
    // The derived flags gather one ability under one index, whether it comes from core ES 3 or
    // from some extension. They are worked out once, here: clearing a source extension later does
    // not change them.
    set.set(EGLX_DRAW_BUFFERS,
            es3 || set.test(EGLE_ARB_draw_buffers) || set.test(EGLE_NV_draw_buffers));
    set.set(EGLX_TEXTURE_STORAGE,
            es3 || set.test(EGLE_ARB_texture_storage) || set.test(EGLE_EXT_texture_storage));
    // Core ES 3 can invalidate framebuffer contents itself; below that either of the two
    // extensions will do.
    set.set(EGLX_INVALIDATE_FRAMEBUFFER,
            es3 || set.test(EGLE_ARB_invalidate_subdata) || set.test(EGLE_EXT_discard_framebuffer));
    set.set(EGLX_TEXTURE_SWIZZLE, es3 || set.test(EGLE_ARB_texture_swizzle));
    // Vertex and index buffers are core in ES 1.1 and later, so these two need no test.
    set.set(EGLX_ARRAY_BUFFER, true);
    set.set(EGLX_ELEMENT_ARRAY_BUFFER, true);
    // These two flags are only ever switched on here. They rely on the clear above for being off
    // otherwise.
    if (es3 || set.test(EGLE_ARB_pixel_buffer_object) || set.test(EGLE_EXT_pixel_buffer_object)) {
        set.set(EGLX_PIXEL_PACK_BUFFER, true);
        set.set(EGLX_PIXEL_UNPACK_BUFFER, true);
    }
    return version;
}

// Switches off extensions that the driver type is not to use, even though GL reports them. It
// never switches one on, so it does not matter which lists are applied first or whether an entry
// is already off.
void applyGLExtensionMask(uint32_t driverType, CGLExtensionSet& set) {
    // Cleared for all three driver types. Features that have another source remain: on ES 2,
    // instanced drawing can still come from EGLE_EXT_draw_instanced, which is not in this list.
    static constexpr uint32_t kAll[] = {EGLE_ARB_occlusion_query,
                                        EGLE_ARB_draw_buffers,
                                        EGLE_ARB_draw_instanced,
                                        EGLE_ARB_instanced_arrays,
                                        EGLE_ARB_map_buffer_range,
                                        EGLE_ARB_sync,
                                        EGLE_ARB_texture_storage,
                                        EGLE_NV_fence,
                                        EGLE_APPLE_fence,
                                        EGLE_EXT_framebuffer_blit,
                                        EGLE_EXT_framebuffer_multisample,
                                        EGLE_OES_texture_3D,
                                        EGLE_IMG_multisampled_render_to_texture,
                                        EGLE_OES_EGL_sync,
                                        EGLE_ANGLE_framebuffer_blit,
                                        EGLE_ANGLE_framebuffer_multisample,
                                        EGLE_NV_draw_buffers,
                                        EGLE_EXT_multisampled_render_to_texture,
                                        EGLE_NV_draw_instanced,
                                        EGLE_NV_framebuffer_blit,
                                        EGLE_NV_instanced_arrays};
    // Cleared for the ES 2 and ES 3 drivers. Nothing is lost there, since computeGLFeatures grants
    // blend equations, separate blending and framebuffer objects from version 200 on; an ES 1
    // driver still needs these flags.
    static constexpr uint32_t kProgrammable[] = {
        EGLE_OES_blend_equation_separate, EGLE_OES_blend_func_separate, EGLE_OES_blend_subtract,
        EGLE_OES_framebuffer_object};
    // Kept for ES 2 alone. On ES 3 the version itself grants the matching features. On ES 1
    // nothing else does, so together with the first list this leaves instancing and sync off.
    static constexpr uint32_t kNotES2[] = {EGLE_EXT_draw_instanced,
                                           EGLE_EXT_occlusion_query_boolean, EGLE_APPLE_sync,
                                           EGLE_EXT_instanced_arrays};
    // Cleared for the ES 3 driver alone, where computeGLFeatures grants buffer mapping and blend
    // equations by version. The ES 1 and ES 2 drivers go on using these extensions when GL reports
    // them.
    static constexpr uint32_t kES3Only[] = {
        EGLE_EXT_blend_minmax,        EGLE_OES_mapbuffer,
        EGLE_EXT_discard_framebuffer, EGLE_APPLE_framebuffer_multisample,
        EGLE_EXT_texture_storage,     EGLE_EXT_map_buffer_range};
    for (uint32_t e : kAll) {
        set.set(e, false);
    }
    if (driverType == kGLDriverES2 || driverType == kGLDriverES3) {
        for (uint32_t e : kProgrammable) {
            set.set(e, false);
        }
    }
    if (driverType == kGLDriverES3 || driverType == kGLDriverES1) {
        for (uint32_t e : kNotES2) {
            set.set(e, false);
        }
    }
    if (driverType == kGLDriverES3) {
        for (uint32_t e : kES3Only) {
            set.set(e, false);
        }
    }
    if (driverType == kGLDriverES2 || driverType == kGLDriverES1) {
        // The lists above clear only the source extensions, and this derived flag was already
        // worked out from them, so it has to be cleared on its own.
        set.set(EGLX_DRAW_BUFFERS, false);
    }
}

// Fills the feature bits from the version, the extension flags and three numeric limits, and
// returns whether multisampled rendering needs a resolve step. Some bits are written only when
// their condition holds, such as those for framebuffer objects and range mapping. The others keep
// what f held before, so f should arrive cleared.
bool computeGLFeatures(uint32_t driverType, uint32_t v, const CGLExtensionSet& set,
                       const SGLFeatureLimits& limits, SDriverFeatures& f) {
    // Thresholds on the version, which may have been capped. At 320 both are true, at 200 only es2
    // is, and at 110 neither.
    const bool es3 = v >= 300;
    const bool es2 = v >= 200;
    auto has = [&set](uint32_t e) { return set.test(e); };

    // From version 200 on, the stencil bit count is not consulted; below that a count of 0
    // switches the feature off.
    f.set(EDF_STENCIL, es2 || limits.stencilBits != 0);
    f.set(EDF_ALWAYS_1, true);
    // More than one unit is needed: a limit of 1 gives false and 2 gives true.
    f.set(EDF_MULTITEXTURE, limits.textureUnits > 1);
    f.set(EDF_TEXTURE_1D, false);
    f.set(EDF_TEXTURE_3D, es3 || has(EGLE_OES_texture_3D));
    f.set(EDF_TEXTURE_CUBE_MAP,
          es2 || has(EGLE_ARB_texture_cube_map) || has(EGLE_OES_texture_cube_map));
    f.set(EDF_TEXTURE_RECTANGLE, has(EGLE_ARB_texture_rectangle) || has(EGLE_NV_texture_rectangle));
    f.set(EDF_DEPTH_COMPARE, es3 || has(EGLE_EXT_shadow_samplers) || has(EGLE_ARB_shadow));
    f.set(EDF_TEXTURE_NON_SQUARE, true);
    // The limited form is core from ES 2: sizes that are not powers of two work, but without
    // mipmaps or repeat wrapping. The full form needs ES 3 or an extension, and the same result
    // then also sets EDF_TEXTURE_NPOT_WRAP.
    f.set(EDF_TEXTURE_NPOT_LIMITED,
          es2 || has(EGLE_ARB_texture_non_power_of_two) || has(EGLE_APPLE_texture_2D_limited_npot));
    const bool npot = es3 || has(EGLE_OES_texture_npot) || has(EGLE_IMG_texture_npot);
    f.set(EDF_TEXTURE_NPOT, npot);
    f.set(EDF_BUFFER_TYPE_4, false);
    f.set(EDF_UNUSED_16, false);
    f.set(EDF_UNUSED_18, false);
    f.set(EDF_TEXTURE_LOD, es3 || has(EGLE_SGIS_texture_lod));
    // Depends on the extension alone; no version switches it on.
    f.set(EDF_TEXTURE_ANISOTROPY, has(EGLE_EXT_texture_filter_anisotropic));
    f.set(EDF_TEXTURE_NPOT_WRAP, npot);
    f.set(EDF_TEXTURE_MIRRORED_REPEAT,
          es2 || has(EGLE_ARB_texture_mirrored_repeat) || has(EGLE_OES_texture_mirrored_repeat));
    f.set(EDF_DEPTH_TEXTURE, es3 || has(EGLE_OES_depth_texture) || has(EGLE_ARB_depth_texture));
    f.set(EDF_DEPTH_CUBE_MAP,
          es3 || has(EGLE_EXT_gpu_shader4) || has(EGLE_OES_depth_texture_cube_map));
    // Half floats are enough below ES 3, so this bit does not promise textures with full 32-bit
    // floats.
    f.set(EDF_FLOAT_TEXTURE, es3 || has(EGLE_OES_texture_float) ||
                                 has(EGLE_OES_texture_half_float) || has(EGLE_ARB_texture_float));
    // Sampling sRGB textures is not enough. EGLE_EXT_texture_sRGB counts only together with one of
    // the framebuffer extensions, while EGLE_EXT_sRGB or ES 3 suffices alone.
    const bool srgb = es3 || has(EGLE_EXT_sRGB) ||
                      (has(EGLE_EXT_texture_sRGB) &&
                       (has(EGLE_ARB_framebuffer_sRGB) || has(EGLE_EXT_framebuffer_sRGB)));
    f.set(EDF_SRGB, srgb);
    f.set(EDF_UNUSED_27, false);
    const bool fbo = es2 || has(EGLE_OES_framebuffer_object) || has(EGLE_ARB_framebuffer_object) ||
                     has(EGLE_EXT_framebuffer_object);
    // Mipmap generation comes with the framebuffer object entry points, so these bits are set as a
    // group. Without framebuffer objects none of the four is touched.
    if (fbo) {
        f.set(EDF_GENERATE_MIPMAP, true);
        f.set(EDF_GENERATE_MIPMAP_COMPRESSED, false);
        // Needs both sRGB support and a way to build its mipmaps. An ES 2 context with
        // EGLE_EXT_sRGB but without the NV extension gets false.
        f.set(EDF_GENERATE_MIPMAP_SRGB, srgb && (es3 || has(EGLE_NV_generate_mipmap_sRGB)));
        f.set(EDF_FRAMEBUFFER_OBJECT, true);
    }
    f.set(EDF_TEXTURE_MAP_CLIENT_DATA, true);
    f.set(EDF_ALWAYS_33, true);
    f.set(EDF_PIXEL_BUFFER_OBJECT,
          es3 || has(EGLE_ARB_pixel_buffer_object) || has(EGLE_NV_pixel_buffer_object));
    // One condition serves both usage bits, so they are either both on or both off.
    const bool copy = es3 || has(EGLE_ARB_vertex_buffer_object);
    f.set(EDF_BUFFER_USAGE_READ, copy);
    f.set(EDF_BUFFER_USAGE_COPY, copy);
    f.set(EDF_BLEND_EQUATION, es2 || has(EGLE_OES_blend_subtract) || has(EGLE_EXT_blend_minmax) ||
                                  has(EGLE_EXT_blend_subtract));
    // Both halves must come from the same family. The OES function extension with the EXT equation
    // extension satisfies neither pair, and below version 200 the feature stays off.
    const bool oesPair = has(EGLE_OES_blend_equation_separate) && has(EGLE_OES_blend_func_separate);
    const bool extPair = has(EGLE_EXT_blend_func_separate) && has(EGLE_EXT_blend_equation_separate);
    f.set(EDF_BLEND_SEPARATE, es2 || oesPair || extPair);
    // Alpha testing is part of the ES 1 pipeline. The programmable drivers have it only through
    // the extension, and commitRenderState takes its short way out only when this bit is off.
    f.set(EDF_ALPHA_TEST, driverType == kGLDriverES1 || has(EGLE_QCOM_alpha_test));
    // Narrower than EDF_FRAMEBUFFER_OBJECT: the ARB and EXT extensions switch on that bit but not
    // this one.
    f.set(EDF_FRAMEBUFFER_OBJECT_CORE, es2 || has(EGLE_OES_framebuffer_object));
    f.set(EDF_START_OPTION_128, true);
    f.set(EDF_START_OPTION_256, true);
    // Plain mapping has more sources than range mapping. With EGLE_OES_mapbuffer alone this bit is
    // on, while the four below are left untouched, since that extension maps for writing only.
    f.set(EDF_BUFFER_MAP, es3 || has(EGLE_EXT_map_buffer_range) ||
                              has(EGLE_ARB_vertex_buffer_object) || has(EGLE_OES_mapbuffer));
    if (es3 || has(EGLE_EXT_map_buffer_range)) {
        f.set(EDF_BUFFER_MAP_READ, true);
        f.set(EDF_BUFFER_MAP_RANGE, true);
        f.set(EDF_BUFFER_MAP_UNSYNCHRONIZED, true);
        f.set(EDF_BUFFER_FLUSH_RANGE, true);
    }
    // A limit of 0 or 1 sample means no multisampling; 4 switches it on. The resolve decision at
    // the end reads this bit back.
    f.set(EDF_MULTISAMPLE, limits.maxSamples > 1);
    f.set(EDF_RENDER_TO_MIPMAP, es3 || has(EGLE_OES_fbo_render_mipmap));
    // ES 3 by itself does not set this bit, because its core queries say only whether any sample
    // passed and not how many. The two bits below cover those yes-or-no queries.
    f.set(EDF_OCCLUSION_QUERY, has(EGLE_ARB_occlusion_query));
    f.set(EDF_OCCLUSION_QUERY_BOOLEAN, es3 || has(EGLE_ARB_occlusion_query2) ||
                                           has(EGLE_ARB_ES3_compatibility) ||
                                           has(EGLE_EXT_occlusion_query_boolean));
    f.set(EDF_OCCLUSION_QUERY_CONSERVATIVE,
          es3 || has(EGLE_ARB_ES3_compatibility) || has(EGLE_EXT_occlusion_query_boolean));
    // Feedback objects are judged by the extensions alone. ES 3 without them still sets the query
    // and the plain feedback bits, but not EDF_TRANSFORM_FEEDBACK_OBJECT.
    const bool tfObject = has(EGLE_ARB_transform_feedback2) || has(EGLE_NV_transform_feedback2);
    f.set(EDF_TRANSFORM_FEEDBACK_OBJECT, tfObject);
    f.set(EDF_TRANSFORM_FEEDBACK_QUERY, es3 || tfObject);
    f.set(EDF_TIMER_QUERY, has(EGLE_ARB_timer_query) || has(EGLE_EXT_timer_query) ||
                               has(EGLE_EXT_disjoint_timer_query));
    // Reads bits written just above, so it must stay below them; moved up, it would see whatever f
    // held before. One supported kind of query is enough.
    f.set(EDF_QUERY, f.test(EDF_OCCLUSION_QUERY) || f.test(EDF_OCCLUSION_QUERY_BOOLEAN) ||
                         f.test(EDF_OCCLUSION_QUERY_CONSERVATIVE) ||
                         f.test(EDF_TRANSFORM_FEEDBACK_OBJECT) || f.test(EDF_TIMER_QUERY));
    // Any one fence or sync source is enough. After applyGLExtensionMask, an ES 2 context below
    // version 300 can get this only from EGLE_APPLE_sync.
    f.set(EDF_SYNC, es3 || has(EGLE_ARB_sync) || has(EGLE_APPLE_sync) || has(EGLE_OES_EGL_sync) ||
                        has(EGLE_NV_fence) || has(EGLE_APPLE_fence));
    f.set(EDF_TRANSFORM_FEEDBACK, es3 || tfObject);
    // Drawing many instances and stepping attributes per instance are separate bits, because
    // separate extensions supply them; below ES 3 one can be on without the other.
    f.set(EDF_INSTANCED_DRAW, es3 || has(EGLE_ARB_draw_instanced) || has(EGLE_EXT_draw_instanced) ||
                                  has(EGLE_NV_draw_instanced));
    f.set(EDF_INSTANCED_ARRAYS, es3 || has(EGLE_ARB_instanced_arrays) ||
                                    has(EGLE_NV_instanced_arrays) ||
                                    has(EGLE_EXT_instanced_arrays));

    // Either extension lets GL resolve into the texture itself, so no separate step is needed.
    // applyGLExtensionMask clears both, and once it has run the answer equals EDF_MULTISAMPLE.
    const bool needsResolve = f.test(EDF_MULTISAMPLE) &&
                              !has(EGLE_IMG_multisampled_render_to_texture) &&
                              !has(EGLE_EXT_multisampled_render_to_texture);

    // Only reports a half-supported pair; neither the features nor the result change. The
    // inequality between two bools means that exactly one is true, so having neither extension of
    // a family stays silent.
    if (v < 200 && !f.test(EDF_BLEND_SEPARATE)) {
        const bool oesHalf =
            has(EGLE_OES_blend_equation_separate) != has(EGLE_OES_blend_func_separate);
        const bool extHalf =
            has(EGLE_EXT_blend_func_separate) != has(EGLE_EXT_blend_equation_separate);
        if (oesHalf || extHalf) {
            logf(ELL_ERROR,
                 "OpenGL%s driver init: separate blend func without separate blend equation not "
                 "supported",
                 "|ES");
        }
    }
    return needsResolve;
}

}  // namespace vertix::video
