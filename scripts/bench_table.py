#!/usr/bin/env python3
"""Reads the JSON results of the benchmark programs and prints one table of
ratios (our median time / the peer's median time) for the pairs below.

Single-threaded work compares CPU time, which the other processes on a busy
machine disturb least; work on several threads compares wall time. Where
the results hold each repetition (scripts/bench runs a program's
repetitions interleaved in a random order), the table also gives the range
of the ratios of repetition N of ours to repetition N of the peer's, which
shows how far the machine moved the ratio, and says whether a goal is met
only where that whole range lies on one side of it."""
import json
import sys

# (work, our benchmark, peer benchmark, peer, goal)
PAIRS = [
    ("damage volumes, 1,000 volumes' 28 edges against the hero's box", "BM_DamageVolumeEdges",
     "BM_BulletRayAabbEdges", "Bullet's btRayAabb on the same segments, same answers", ""),
    ("item uses, 1,000 with next-frame delivery, 500-member game-object document",
     "BM_ItemUsesNextFrame", "BM_ItemUsesRapidJson",
     "the same edits on a RapidJSON document, equal documents", ""),
    ("list box frame, 100,000 items, scrolled to the middle", "BM_ListBoxDraw",
     "BM_VisibleRangeDraw", "a loop over the visible rows only, same 2D calls", ""),
    ("table sort, 10,000 random names, selection following", "BM_TableOrderRows",
     "BM_StableSortRowIndices", "std::stable_sort over row indices, selection remapped", ""),
    ("image sampler, 4M points of 1024x1024 RGBA8, nearest, clamp to edge", "BM_Sampler/0",
     "BM_GLES3Shader/0/real_time", "GLES 3 texture() into RGBA32F on llvmpipe, same results", ""),
    ("image sampler, 4M points of 1024x1024 RGBA8, linear, clamp to edge", "BM_Sampler/1",
     "BM_GLES3Shader/1/real_time", "GLES 3 texture() into RGBA32F on llvmpipe, within 2/255", ""),
    ("image sampler, 4M points, nearest, against the scalar reference", "BM_Sampler/0",
     "BM_Reference/0", "the tests' scalar reference, same results", ""),
    ("image sampler, 4M points, linear, against the scalar reference", "BM_Sampler/1",
     "BM_Reference/1", "the tests' scalar reference, same results", ""),
    ("sound mix, 64 stereo voices for 10 s at 32 kHz, direct", "BM_Mix64VoicesDirect_Engine",
     "BM_Mix64VoicesDirect_FloatLoop", "plain float mixing loop, same samples", ""),
    ("sound mix, 64 mono 3D voices for 10 s, 22050 Hz, pitch 0.5-2", "BM_Mix64VoicesResampled_Engine",
     "BM_Mix64VoicesResampled_FloatLoop", "plain float interpolating loop", ""),
    ("flight wind, 8 looping mono layers streamed for 10 s at 44100 Hz", "BM_WindLayersPlugin",
     "BM_WindLayersFloatLoop", "plain float interpolating loop, each layer within 2 LSB", ""),
    ("Ogg Vorbis, 5 s stereo, through the decoder cursor", "BM_DecodeVorbis_Engine",
     "BM_DecodeVorbis_StbVorbis", "bare stb_vorbis, same samples", ""),
    ("Musepack SV8, 5 s stereo, through the decoder cursor", "BM_DecodeMusepack_Engine",
     "BM_DecodeMusepack_Libmpcdec", "bare libmpcdec, same samples", ""),
    ("reverb, 10 s of stereo noise at 44100 Hz", "BM_Reverb10s_FixedPoint",
     "BM_Reverb10s_FloatLoop", "plain float loop, same equations and coefficients", ""),
    ("sound-pack label look-up, 5,000 labels in mixed case", "BM_LabelLookup5000_SoundPack",
     "BM_LabelLookup5000_UnorderedMap", "std::unordered_map of folded labels", ""),
    ("traffic scan for the vehicle ahead, one frame of 400 driving cars", "BM_TrafficAheadScan/400",
     "BM_TrafficAheadRtree/400", "Boost.Geometry R-tree, same vehicle ahead", ""),
    ("shadow fit convex hull, one frame's body (48 points)", "BM_ShadowFitHull",
     "BM_QhullShadowFitHull", "Qhull (libqhull_r, triangulated)", ""),
    ("particle update, 100 systems x 500 live (force, spin, colour track)",
     "BM_ParticleUpdate_Node", "BM_ParticleUpdate_PlainLoop",
     "plain array loop, same arithmetic", ""),
    ("particle quads, 100 systems x 500 live (kind 1, spin)", "BM_ParticleVertices_Node",
     "BM_ParticleVertices_PlainLoop", "plain array loop, same arithmetic", ""),
    ("engine particle step, 100 systems x 500 live (gravity)",
     "BM_ParticleUpdate_EngineSystems", "BM_ParticleUpdate_EnginePlainLoop",
     "plain array loop, same arithmetic", ""),
    ("engine particle billboards, 100 systems x 500 live (bounds, quads)",
     "BM_ParticleVertices_EngineSystems", "BM_ParticleVertices_EnginePlainLoop",
     "plain array loop, same vertices", ""),
    ("engine particle step, 10 systems x 2000 (gravity, wind, deflector)",
     "BM_ParticleComponentsStep", "BM_ParticlePeerPlainLoopStep",
     "plain array loop, same arithmetic", ""),
    ("engine particle sort and billboards, 10 systems x 2000 (far to near)",
     "BM_ParticleSortAndBillboardFill", "BM_ParticlePeerPlainLoopSortAndFill",
     "plain array loop with std::sort, same vertices", ""),
    ("engine particle record death and birth among 20,000 live",
     "BM_ParticleRecordPoolChurn/20000", "BM_PeerBoostObjectPoolChurn/20000",
     "boost::object_pool", ""),
    ("layer draw list, 4,096 solid entries over 32 materials", "BM_LayerSolidHeapSort",
     "BM_LayerSolidStdSort", "std::sort, same order", ""),
    ("layer draw list, 4,096 transparent entries", "BM_LayerTransparentHeapSort",
     "BM_LayerTransparentStdSort", "std::sort, same order", ""),
    ("game culler, 50,000 boxes, one frame of a camera path", "BM_GameCullerSingleThread",
     "BM_BulletDbvtCollideKDOP", "Bullet btDbvt::collideKDOP, same visible count", ""),
    ("game culler with its worker, 50,000 boxes, one frame", "BM_GameCullerMultiThread/real_time",
     "BM_BulletDbvtCollideKDOP", "Bullet btDbvt::collideKDOP, same visible count", ""),
    ("ten Model3Ds, one frame (advance and display)", "BM_TenModel3DsPerFrame",
     "BM_TenModelsInOneEngineScene", "the same models in one engine scene", ""),
    ("Dictionary, 1,000 mixed-case text keys written and read", "BM_DictionaryCaseFolded",
     "BM_UnorderedMapCaseFolded", "std::unordered_map, keys folded", ""),
    ("BitmapData 256 x 256 draw and read-back", "BM_BitmapDataDrawAndReadBack",
     "BM_PlainGlReadPixels", "glClear + glReadPixels", ""),
    ("1,000 interval timers ticked per advance", "BM_RuntimeTimersTick", "BM_FunctionTimersTick",
     "vector of std::function timers", ""),
    ("1,000 interval timers ticked per advance, natives given the call record",
     "BM_RuntimeTimersTickWithRecord", "BM_FunctionTimersTick", "vector of std::function timers",
     ""),
    ("script number to text, 1024 numbers", "BM_ScriptNumberToText", "BM_ToCharsNumberToText",
     "std::to_chars (14 digits)", ""),
    ("script text to number, 1024 texts", "BM_ScriptTextToNumber", "BM_FromCharsTextToNumber",
     "std::from_chars", ""),
    ("findCharacter in 5,000 clips, dotted paths", "BM_PlayerFindCharacter/0",
     "BM_UnorderedMapPathCache/0", "unordered_map path cache", ""),
    ("findCharacter in 5,000 clips, bare names", "BM_PlayerFindCharacter/1",
     "BM_UnorderedMapPathCache/1", "unordered_map path cache", ""),
    ("text field layout, 1,000 Latin strings", "BM_FieldLayout/0", "BM_PangoLayout/0",
     "Pango (pangoft2)", ""),
    ("text field layout, 1,000 Arabic strings", "BM_FieldLayout/1", "BM_PangoLayout/1",
     "Pango (pangoft2)", ""),
    ("zip from its file, every entry", "BM_ZipReaderReadsEveryEntry", "BM_PreadZlibReadsEveryEntry",
     "pread + zlib loop, one pread per entry, buffers reused", "<= 1.1"),
    ("zip from its file, every entry", "BM_ZipReaderReadsEveryEntry", "BM_LibzipReadsEveryEntry",
     "libzip", "<= 0.95"),
    ("zip from its file, every entry", "BM_ZipReaderReadsEveryEntry", "BM_MinizipReadsEveryEntry",
     "minizip", "<= 0.95"),
    ("PAK, every entry", "BM_PakReaderReadsEveryEntry", "BM_PlainPreadReadsEveryEntry",
     "pread loop", "<= 1.2"),
    ("PAK of 2,000 small files, every entry", "BM_PakReaderReadsSmallEntries",
     "BM_PlainPreadReadsSmallEntries", "pread loop", "<= 1.2"),
    ("PAK of 2,000 small files, every entry, opened as the game does (bare names)",
     "BM_PakReaderReadsSmallEntriesAsTheGame", "BM_PlainPreadReadsSmallEntries", "pread loop",
     "<= 1.2"),
    ("page allocator, 64 x 32 B, 1 thread", "BM_PageBatch/32/threads:1",
     "BM_MallocBatch/32/threads:1", "glibc malloc", "<= 1.0"),
    ("page allocator, 64 x 256 B, 1 thread", "BM_PageBatch/256/threads:1",
     "BM_MallocBatch/256/threads:1", "glibc malloc", "<= 1.0"),
    ("page allocator, 64 x 32 B, 4 threads", "BM_PageBatch/32/threads:4",
     "BM_MallocBatch/32/threads:4", "glibc malloc", "<= 1.5"),
    ("page allocator, 64 x 256 B, 4 threads", "BM_PageBatch/256/threads:4",
     "BM_MallocBatch/256/threads:4", "glibc malloc", "<= 1.5"),
    ("page allocator, 64 x 256 B, 4 threads", "BM_PageBatch/256/threads:4",
     "BM_MimallocBatch/256/threads:4", "mimalloc (its own program)", ""),
    ("page allocator, 256 mixed 64-256 B, batch, 1 thread", "BM_PageMixedBatch/threads:1",
     "BM_MallocMixedBatch/threads:1", "glibc malloc", "<= 1.0"),
    ("page allocator, 256 mixed 64-256 B, batch, 4 threads", "BM_PageMixedBatch/threads:4",
     "BM_MallocMixedBatch/threads:4", "glibc malloc", "<= 1.0"),
    ("page allocator, 512 live mixed 64-256 B, steady, 1 thread", "BM_PageSteady/threads:1",
     "BM_MallocSteady/threads:1", "glibc malloc", "<= 1.0"),
    ("page allocator, 512 live mixed 64-256 B, steady, 4 threads", "BM_PageSteady/threads:4",
     "BM_MallocSteady/threads:4", "glibc malloc", "<= 1.0"),
    ("page allocator, 512 live mixed 64-256 B, steady, 1 thread",
     "BM_PageBesideMimallocSteady/threads:1", "BM_MimallocSteady/threads:1",
     "mimalloc (same program)", "<= 1.0"),
    ("page allocator, 512 live mixed 64-256 B, steady, 4 threads",
     "BM_PageBesideMimallocSteady/threads:4", "BM_MimallocSteady/threads:4",
     "mimalloc (same program)", "<= 1.0"),
    ("page allocator, 1,024 random 64-256 B freed shuffled, batch, 1 thread",
     "BM_PageScatteredBatch/threads:1", "BM_MallocScatteredBatch/threads:1", "glibc malloc",
     "<= 1.0"),
    ("page allocator, 1,024 random 64-256 B freed shuffled, batch, 4 threads",
     "BM_PageScatteredBatch/threads:4", "BM_MallocScatteredBatch/threads:4", "glibc malloc",
     "<= 1.0"),
    ("page allocator, 4,096 live random 64-256 B, random frees, steady, 1 thread",
     "BM_PageScatteredSteady/threads:1", "BM_MallocScatteredSteady/threads:1", "glibc malloc",
     "<= 1.0"),
    ("page allocator, 4,096 live random 64-256 B, random frees, steady, 4 threads",
     "BM_PageScatteredSteady/threads:4", "BM_MallocScatteredSteady/threads:4", "glibc malloc",
     "<= 1.0"),
    ("page allocator, 4,096 live random 64-256 B, random frees, steady, 1 thread",
     "BM_PageBesideMimallocScatteredSteady/threads:1", "BM_MimallocScatteredSteady/threads:1",
     "mimalloc (same program)", ""),
    ("page allocator, 4,096 live random 64-256 B, random frees, steady, 4 threads",
     "BM_PageBesideMimallocScatteredSteady/threads:4", "BM_MimallocScatteredSteady/threads:4",
     "mimalloc (same program)", ""),
    ("page allocator, 64 B steady, 1 thread", "BM_PageAllocateFree/64/threads:1",
     "BM_MallocFree/64/threads:1", "glibc malloc", "<= 1.0"),
    ("page allocator, 64 B steady, 4 threads", "BM_PageAllocateFree/64/threads:4",
     "BM_MallocFree/64/threads:4", "glibc malloc", "<= 1.5"),
    ("task queue, push + pop, 4 threads", "BM_TaskQueuePushPop/real_time/threads:4",
     "BM_TbbQueuePushPop/real_time/threads:4", "TBB concurrent_queue", "<= 1.2"),
    ("tasks: 1M tiny tasks, wake per task, 1 producer, 4 workers", "BM_TaskPoolMillion/real_time",
     "BM_TbbPoolMillion/real_time", "workers on TBB concurrent_queue", "<= 1.0"),
    ("tasks: 1M tiny tasks, 1 producer, 4 workers", "BM_TaskPoolMillion/real_time",
     "BM_TbbTaskGroupMillion/real_time", "TBB task_group in a 4-worker arena", ""),
    ("fog of war, one frame of the hero's walk into the game's picture", "BM_FogDrawImageCanvas",
     "BM_FogDrawPixelArray", "plain 32-bit pixel array, same fog", ""),
    ("draw through the ES 3.0 driver, each side run alone", "BM_DriverDraw",
     "BM_HandWrittenDraw", "hand-written GLES loop", "<= 1.1"),
    ("material frame through the ES 3.0 driver, each side run alone", "BM_MaterialBoundFrame",
     "BM_HandSetUniformsFrame", "hand-written GLES loop", "<= 1.1"),
    ("scene frame through the ES 3.0 driver, each side run alone",
     "BM_SceneFrameThroughDriver", "BM_SceneFrameHandWritten", "hand-written GLES loop",
     "<= 1.1"),
    ("texture upload, 1024 x 1024 RGBA8", "BM_TextureUploadThroughDriver",
     "BM_TextureUploadHandWritten", "glTexImage2D", ""),
    ("texture replace, 1024 x 1024 RGBA8", "BM_TextureReplaceThroughDriver",
     "BM_TextureReplaceHandWritten", "glTexSubImage2D", ""),
    ("camera blend curves, 100,000 channels a frame", "BM_BlendValueCurves", "BM_GlmCatmullRom",
     "glm::catmullRom, same control points", ""),
    ("follow camera frame with its probe rays, 10,000 boxes", "BM_CameraProbeRays",
     "BM_BulletSphereSweep", "same camera pulled in by a Bullet sphere sweep", ""),
    ("XML, narrow reader", "BM_NarrowReader", "BM_Libxml2Reader", "libxml2 pull reader", "<= 1"),
    ("XML, narrow reader", "BM_NarrowReader", "BM_Expat", "expat", "<= 1"),
    ("XML, wide reader", "BM_WideReader", "BM_Libxml2Reader", "libxml2 pull reader", ""),
    ("XML, narrow reader", "BM_NarrowReader", "BM_Pugixml", "pugixml (document builder)", "<= 1"),
    ("XML, wide reader", "BM_WideReader", "BM_Pugixml", "pugixml (document builder)", "<= 1.3"),
    ("XML, narrow reader", "BM_NarrowReader", "BM_TinyXml2", "tinyxml2 (document builder)", ""),
    ("scene file 20 MB, load + construct", "BM_SceneFileLoadAndConstruct",
     "BM_PreadAndInflateBlocks", "pread + zlib inflate of its blocks", ""),
    ("tracks: 100 clips x 60 joints per frame", "BM_TrackHandlersSampleClips",
     "BM_PlainLoopSampleClips", "plain loop, same arithmetic", ""),
    ("animators: 200 characters x 60 joints, two clips blended, per frame",
     "BM_AnimatorSetsBlendTwoClips", "BM_PlainLoopBlendsTwoClips",
     "plain loop, same keys and arithmetic, same node writes", ""),
    ("processor skinning, 10,000 vertices", "BM_ProcessorSkinning10kVertices",
     "BM_PlainLoopSkinning10kVertices", "plain loop, same arithmetic", ""),
    ("object axes from Euler angles, 4,096", "BM_ObjectAxesFromEuler", "BM_GlmAxesFromEuler",
     "GLM eulerAngleZYX", ""),
    ("object orientation slerp, 4,096", "BM_ObjectQuaternionSlerp", "BM_GlmQuaternionSlerp",
     "GLM slerp", ""),
    ("object frame orthonormalise, 4,096", "BM_ObjectOrthonormalise", "BM_GlmOrthonormalise",
     "GLM orthonormalize + cross", ""),
    ("grapple query, 10,000 dock points, 256 queries", "BM_DockGridGrabQuery",
     "BM_BoostRtreeGrabQuery", "Boost.Geometry rtree, same scoring", ""),
    ("4x4 inverse, 1,024 matrices", "BM_InvertMatrix4", "BM_GlmInverse", "GLM inverse", ""),
    ("blur of a 1136 x 640 picture on llvmpipe, ms per frame", "BM_PooledTwoLevelBlur/real_time",
     "BM_HandChainedTwoLevelBlur/real_time", "the same two levels chained by hand (our shader)",
     ""),
    ("glyph page, 3,000 glyphs into 2048 x 2048", "BM_GlyphPageFill", "BM_BareFreeTypeFill",
     "bare FreeType on shelves, same glyphs", ""),
    ("settings lookup by (table, group, key)", "BM_SettingsLookup", "BM_UnorderedMapStringLookup",
     "std::unordered_map<std::string, int>", ""),
    ("hero settings, 1M float reads by (table, group, key)", "BM_HeroSettingsLookup1M",
     "BM_HeroSettingsUnorderedMap1M", "std::unordered_map<std::string, float>", ""),
    ("hero settings, 1M float reads by (table, group, key)", "BM_HeroSettingsLookup1M",
     "BM_HeroSettingsHandle1M", "a handle resolved once to the value's slot", ""),
    ("script variables, ops 24/28/30, 4,096 on 64 names", "BM_ScriptVariableOps",
     "BM_FlatHashMapVariableOps", "absl::flat_hash_map<std::string, CVariant>", ""),
    ("packet checksum, 64 KiB", "BM_PacketChecksum64K", "BM_ZlibCrc32_64K", "zlib crc32", ""),
    ("material group index, 10k names x 100 groups", "BM_GroupIndexSimpleRegex",
     "BM_GroupIndexStdRegex", "std::regex", "<= 0.5"),
    ("material group index, 10k names x 100 groups", "BM_GroupIndexSimpleRegex",
     "BM_GroupIndexRe2", "RE2", ""),
    ("UI runtime member table, 10k case-folded inserts + finds", "BM_SwfHashInsertFind10k",
     "BM_UnorderedMapInsertFind10k", "std::unordered_map, case-folding hash", ""),
    ("UI runtime inflating stream, 20 MB CWS body", "BM_SwfInflaterReads20MB",
     "BM_ZlibUncompress20MB", "zlib uncompress", ""),
    ("graphs: 1,000 instances x 8 transitions", "BM_GraphInstancesEightTransitions",
     "BM_LuaFunctionsEightExpressions", "precompiled Lua 5.4 functions", ""),
    ("objects: material callback, 500 faded objects a frame", "BM_MaterialCallback500",
     "BM_PlainMaterialParameters500", "values set directly with ids found once", ""),
    ("names: intern 1M generated names", "BM_FixedStringIntern1M", "BM_Xxh3MapIntern1M",
     "XXH3 in std::unordered_map", ""),
    ("names: hash 1M generated names", "BM_FixedStringHash1M", "BM_Xxh3Hash1M", "XXH3 64-bit", ""),
    ("AS2 loop, 1e6 iterations: arithmetic, member get/set, a call", "BM_As2LoopMillion",
     "BM_LuaLoopMillion", "Lua 5.4", ""),
    ("AS2 loop, 1e6 iterations: arithmetic, member get/set, a call", "BM_As2LoopMillion",
     "BM_DuktapeLoopMillion", "Duktape 2.7 (JavaScript)", ""),
    ("AVM2 loop (haxe), 1e6 iterations: arithmetic, member get/set, a call",
     "BM_Avm2LoopMillion", "BM_Avm2PeerLuaLoopMillion", "Lua 5.4", ""),
    ("AVM2 loop (haxe), 1e6 iterations: arithmetic, member get/set, a call",
     "BM_Avm2LoopMillion", "BM_Avm2PeerDuktapeLoopMillion", "Duktape 2.7 (JavaScript)", ""),
    ("UI scripts: Array.sort NUMERIC, 10k numbers", "BM_ArraySortNumeric10k",
     "BM_StdSortNumeric10k", "std::sort of std::vector<double>", ""),
    ("UI scripts: Array.sort text order, 10k strings", "BM_ArraySortText10k", "BM_StdSortText10k",
     "std::sort of std::vector<std::string>", ""),
    ("glyph cache: 100k glyphs into 2048 x 2048 with eviction (resets in the counters)",
     "BM_GlyphCache100k", "BM_StbRectPack100k", "stb_rect_pack skyline packer", ""),
    ("characters: 100 on a 100k-triangle mesh, 1000 steps", "BM_CharacterController100On100kTriangles",
     "BM_BulletKinematicController100On100kTriangles", "Bullet btKinematicCharacterController", ""),
    ("rays: 10k closest hits on a 100k-triangle mesh", "BM_PhysicsWorldRayTest100k",
     "BM_EmbreeRayTest100k", "Embree rtcIntersect1, same mesh", ""),
    ("objects: radius query among 20,000, 256 centres", "BM_ObjectGridRadius20k",
     "BM_RtreeRadius20k", "Boost.Geometry rtree (quadratic 16), same box and test", ""),
    ("objects: cone query among 20,000, 256 centres", "BM_ObjectGridCone20k",
     "BM_RtreeCone20k", "Boost.Geometry rtree (quadratic 16), same box and test", ""),
    ("hit area: one hit's candidates among 1,000 fighters", "BM_FindObjectsInRangePerHit",
     "BM_BulletBroadphaseAabbPerHit", "Bullet btDbvtBroadphase aabbTest, same exact tests",
     "<= 1.0"),
    ("objects: create and configure 10,000 from a class library",
     "BM_ManagerCreatesFromClassLibrary10k", "BM_HandWrittenCreation10k",
     "the same objects made by hand-written calls, kept in a std::map", ""),
    ("streaming range pool, fly-over trace", "BM_RangePoolReplaysTrace",
     "BM_RbtreeBestFitReplaysTrace", "Boost.Interprocess rbtree_best_fit", "<= 1.0"),
    ("streaming block pool, 48 B record churn", "BM_BlockPoolChurn", "BM_PmrPoolChurn",
     "std::pmr::unsynchronized_pool_resource", "<= 1.0"),
    ("streaming block pool, 48 B record churn", "BM_BlockPoolChurn", "BM_MimallocChurn",
     "mimalloc (its own program)", ""),
    ("shape tessellation, 500 curved paths, tolerance 0.1875", "BM_TessellateShape/0",
     "BM_BareGluTessellator/0", "bare GLU on pre-flattened outlines", "<= 2"),
    ("shape tessellation, 500 curved paths, tolerance 0.75", "BM_TessellateShape/1",
     "BM_BareGluTessellator/1", "bare GLU on pre-flattened outlines", "<= 2"),
    ("shape tessellation, 500 curved paths, tolerance 3", "BM_TessellateShape/2",
     "BM_BareGluTessellator/2", "bare GLU on pre-flattened outlines", "<= 2"),
    ("world to screen, 1M points", "BM_WorldToScreen", "BM_GlmProject", "glm::project", "<= 1.0"),
    ("ray-triangle, 1M rays", "BM_IntersectRayTriangle", "BM_GlmIntersectRayTriangle",
     "glm::intersectRayTriangle", "<= 1.2"),
    ("2D angle, 1M pairs", "BM_AngleBetween2D", "BM_GlmOrientedAngle", "glm::orientedAngle",
     "<= 1.2"),
    ("LOD group choice, 5,000 names x 40 groups", "BM_LodGroupMatch", "BM_Re2LodGroupMatch",
     "RE2 PartialMatch in priority order", "<= 2"),
    ("100k debug lines a frame", "BM_DebugLinesBatch", "BM_DebugLinesOneDrawPerLine",
     "one draw call per line", "<= 1.0"),
    ("event to 1 listener", "BM_RuntimeDispatch/1", "BM_Signals2Dispatch/1", "boost::signals2",
     "<= 1.5"),
    ("event to 8 listeners", "BM_RuntimeDispatch/8", "BM_Signals2Dispatch/8", "boost::signals2",
     "<= 1.5"),
    ("event to 64 listeners", "BM_RuntimeDispatch/64", "BM_Signals2Dispatch/64",
     "boost::signals2", "<= 1.5"),
    ("1,000 HTTPS GETs of 1 KB from the loopback fake, one in flight",
     "BM_KqWebToolsGet1k/1/real_time", "BM_CurlMultiGet1k/1/real_time",
     "plain libcurl multi, same fake, CA and verification", ""),
    ("1,000 HTTPS GETs of 1 KB from the loopback fake, eight in flight",
     "BM_KqWebToolsGet1k/8/real_time", "BM_CurlMultiGet1k/8/real_time",
     "plain libcurl multi, same fake, CA and verification", ""),
    ("one HTTPS GET of 1 KB on a warm connection from the loopback fake",
     "BM_KqWebToolsOneGet/real_time", "BM_CurlEasyOneGet/real_time",
     "plain libcurl easy on the calling thread, same fake, CA and verification", ""),
    ("one HTTPS GET of 1 KB on a warm connection from the loopback fake",
     "BM_KqWebToolsOneGet/real_time", "BM_CurlMultiOneGet/real_time",
     "plain libcurl multi driven by the caller, same fake, CA and verification", ""),
    ("one HTTPS GET of 1 KB on a warm connection from the loopback fake",
     "BM_KqWebToolsOneGet/real_time", "BM_CurlEasyOnWorkerOneGet/real_time",
     "libcurl easy on a worker of its own, the same two thread hand-offs", ""),
    ("500 blocking REST GETs of 1 KB, four caller threads, one service manager",
     "BM_ServiceManagerGet1k/real_time", "BM_CurlMultiFourGet1k/real_time",
     "plain libcurl multi, four in flight, same fake, CA and verification", ""),
    ("every field of a 5 MB catalogue through JsonReader", "BM_JsonReaderCatalogue",
     "BM_JsonCppCatalogue", "JsonCpp directly, same sums", ""),
    ("every field of a 5 MB catalogue through JsonReader", "BM_JsonReaderCatalogue",
     "BM_RapidJsonCatalogue", "RapidJSON, same sums", ""),
    ("percent-encoding, 64 KiB of URL text", "BM_PercentEncode/65536",
     "BM_CurlEasyEscape/65536", "libcurl curl_easy_escape, same text", ""),
    ("percent-encoding, 1 MiB of URL text", "BM_PercentEncode/1048576",
     "BM_CurlEasyEscape/1048576", "libcurl curl_easy_escape, same text", ""),
    ("MD5 hex digest, 64 KiB", "BM_Md5HexText/65536",
     "BM_OpenSslMd5/65536", "OpenSSL EVP MD5, same digest", ""),
    ("MD5 hex digest, 1 MiB", "BM_Md5HexText/1048576",
     "BM_OpenSslMd5/1048576", "OpenSSL EVP MD5, same digest", ""),
    ("internet reachability poll, cached for a second", "BM_CachedIsInternetReachable",
     "BM_PlatformCurrentNetwork", "the platform's network state asked each time, same answer", ""),
    ("swipe finishing prompt, 1,000 runs of its four stages, bursts and decorations by path",
     "BM_FinishPromptLooksUpByPath", "BM_FinishPromptKeepsHandles",
     "the same clip operations through handles found once at Init", ""),
    ("parameter block merge, 1,000 mixed keys into an empty block", "BM_ParamBlockMergeIntoEmpty",
     "BM_MapOfVariantMergeIntoEmpty", "std::map of std::variant, same values", ""),
    ("parameter block merge, 1,000 mixed keys over the same keys", "BM_ParamBlockMergeInPlace",
     "BM_MapOfVariantMergeInPlace", "std::map of std::variant, same values", ""),
]

# Benchmarks that time both sides in turn themselves and report the ratio as
# counters: (work, benchmark, counter, peer, goal).
COUNTERS = [
    ("draw through the ES 3.0 driver, CPU", "BM_DriverOverHandWritten/4", "cpu_ratio",
     "hand-written GLES loop", "<= 1.1"),
    ("draw through the ES 3.0 driver, wall", "BM_DriverOverHandWritten/4", "ratio",
     "hand-written GLES loop", "<= 1.1"),
    ("draw through the ES 3.0 driver, process CPU", "BM_DriverOverHandWritten/4",
     "process_cpu_ratio", "hand-written GLES loop", "<= 1.1"),
    ("one-quad draw through the ES 3.0 driver, CPU", "BM_DriverOverHandWritten/1", "cpu_ratio",
     "hand-written GLES loop", "<= 1.1"),
    ("one-quad draw through the ES 3.0 driver, process CPU", "BM_DriverOverHandWritten/1",
     "process_cpu_ratio", "hand-written GLES loop", "<= 1.1"),
    ("material frame through the ES 3.0 driver, CPU", "BM_MaterialFrameOverHandWritten",
     "cpu_ratio", "hand-written GLES loop", ""),
    ("scene frame through the ES 3.0 driver (material, texture, program, blend and buffer "
     "switches), CPU", "BM_SceneFrameOverHandWritten", "cpu_ratio", "hand-written GLES loop",
     "<= 1.1"),
    ("scene frame through the ES 3.0 driver, wall", "BM_SceneFrameOverHandWritten", "ratio",
     "hand-written GLES loop", "<= 1.1"),
    ("2D batch, CPU", "BM_Batch2DOverHandWritten", "cpu_ratio", "hand-merged quads, one draw", ""),
]

SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def medians(paths):
    found = {}
    counters = {}
    repetitions = {}
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            threaded = "/threads:" in name and "/threads:1" not in name
            key = "real_time" if threaded or "/real_time" in name else "cpu_time"
            if b.get("run_type") == "iteration":
                repetitions.setdefault(name, {})[b.get("repetition_index", 0)] = (
                    b[key] * SCALE[b.get("time_unit", "ns")])
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            if b.get("run_type") == "iteration" and name in found:
                continue
            found[name] = b[key] * SCALE[b.get("time_unit", "ns")]
            for counter in ("ratio", "cpu_ratio", "process_cpu_ratio"):
                if counter in b:
                    counters[(name.split("/min_time")[0], counter)] = b[counter]
    return found, counters, repetitions


def pair_range(repetitions, ours, peer):
    """The lowest and highest ratio of one repetition of ours to the same of the peer's."""
    a = repetitions.get(ours, {})
    b = repetitions.get(peer, {})
    ratios = [a[i] / b[i] for i in a if i in b and b[i] > 0]
    return (min(ratios), max(ratios)) if len(ratios) > 1 else None


def verdict(goal, span):
    """Whether a goal such as "<= 1.2" is met: only where the range does not cross it."""
    if not goal.startswith("<=") or span is None:
        return ""
    limit = float(goal[2:])
    if span[1] <= limit:
        return ", met"
    if span[0] > limit:
        return ", not met"
    return ", open (the range crosses it)"


def main():
    found, counters, repetitions = medians(sys.argv[1:])
    rows = [p for p in PAIRS if p[1] in found and p[2] in found]
    counted = [c for c in COUNTERS if (c[1], c[2]) in counters]
    if not rows and not counted:
        return
    print()
    print("| work | peer | ratio (ours / peer) | pairs' range | goal |")
    print("|---|---|---|---|---|")
    for work, ours, peer, label, goal in rows:
        span = pair_range(repetitions, ours, peer)
        shown = f"{span[0]:.2f}-{span[1]:.2f}" if span else ""
        print(f"| {work} | {label} | {found[ours] / found[peer]:.2f}x | {shown} "
              f"| {goal}{verdict(goal, span)} |")
    for work, bench, counter, label, goal in counted:
        print(f"| {work} | {label} | {counters[(bench, counter)]:.2f}x | | {goal} |")


if __name__ == "__main__":
    main()
