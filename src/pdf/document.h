// One open PDF file: its bytes, object index, page list, caches and locks.
// Created only by open / open_from_memory and always held by shared_ptr.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/font_value_maps.h"
#include "pdf/incremental_types.h"
#include "pdf/limits.h"
#include "pdf/mapped_file.h"
#include "pdf/object_cache.h"
#include "pdf/object_offsets.h"
#include "pdf/opaque_slot.h"
#include "pdf/pdf_object.h"
#include "pdf/short_lock.h"

namespace KorExtract {

struct PageGeometry;  // fonts/page_geometry.h

// Where the page walk met a page, or a node written in place: the node whose /Kids named it
// (0 for a catalog's /Pages that is itself a page) and its place among that node's kids.
struct PageListing {
  int parent = 0;
  int kid = 0;
};

// A composite font's CID-to-glyph mapping as the lazy Unicode patching reads it.
struct CidToGidMap {
  bool has_map = false;   // a mapping is known
  bool identity = false;  // CID = glyph index; gids is then empty
  std::vector<uint16_t> gids;  // glyph index of CID i at position i
};

class KorPdfDocument {
 public:
  // Where an object stored in an object stream lies.
  struct ObjStreamEntry {
    int stream_obj = 0;  // object number of the object stream holding the object
    int index = 0;       // position of the object's pair in that stream's header
  };
  // What a loaded object stream keeps.
  struct ObjStreamInfo {
    int first = 0;
    std::vector<std::pair<int, int>> entries;  // (object number, offset relative to first)
    std::vector<uint8_t> data;                 // decoded stream
    // Derived from entries, so that finding an object's pair and the end of its text does
    // not walk the whole header on every read. sorted_offsets is built when the stream is
    // loaded; first_position by the first read that misses the index, under objstm_mutex.
    std::vector<int> sorted_offsets;           // the pairs' offsets, ascending, unique
    std::map<int, int> first_position;         // object number to its first pair's position
    size_t text_handed_out = 0;  // bytes of object text read so far, under objstm_mutex
  };

  KorPdfDocument() = default;
  KorPdfDocument(const KorPdfDocument&) = delete;
  KorPdfDocument& operator=(const KorPdfDocument&) = delete;

  // Opening (open_document.cpp).
  static std::shared_ptr<KorPdfDocument> open(const std::string& path);
  static std::shared_ptr<KorPdfDocument> open_from_memory(const std::vector<uint8_t>& bytes);
  // The same over bytes that the caller keeps alive and unchanged while the document lives:
  // nothing is copied.
  static std::shared_ptr<KorPdfDocument> open_in_place(const uint8_t* bytes, size_t size);

  size_t count_pages() const;
  void clear_page_cache();

  // Cross-reference reading and repair (xref_reader.cpp).
  void parse_xref();

  // Objects (object_reader.cpp, object_streams.cpp).
  KorPdfObject read_obj(int id);
  // The cached object itself, shared and immutable: no copy of its text or stream bytes.
  std::shared_ptr<const KorPdfObject> read_shared_obj(int id);
  // The object's dict as read_obj gives it, without taking a stream's data out of the file.
  std::string read_obj_dict(int id);
  // The object as read_obj gives it, but for a stream its dict and has_stream alone: the data
  // stays in the file.
  KorPdfObject read_obj_without_data(int id);
  // The same for the stream object whose header stands at offset; none when no stream object
  // with a dictionary begins there.
  std::optional<KorPdfObject> read_stream_dict_from_offset(int id, size_t offset);
  KorPdfObject read_obj_from_offset(int id, size_t offset);
  // The same, with an indirect /Length read through read_length_object instead of the
  // document's index: a reader of an earlier revision finds that revision's length.
  KorPdfObject read_obj_from_offset(int id, size_t offset,
                                    const std::function<KorPdfObject(int)>& read_length_object);
  void load_objstm(int stream_id);
  KorPdfObject read_obj_from_objstm(int id);
  // The negative number that stands for a dictionary written in place of a reference, a font
  // or a page (inline_objects.cpp); the same text always gets the same number.
  int inline_object_id(const std::string& dict);
  // Where object id begins in the file: its recorded offset when its header stands there,
  // else the place the header scan found for it (object_reader.cpp).
  std::optional<uint64_t> object_offset(int id);
  // Every "N G obj" header of the file, number to offset (the last of a number wins); scanned
  // once, on first use (object_reader.cpp).
  const ObjectOffsets& header_scan();

  // Dictionary text that needs the document (dict_text.cpp, ref_values.cpp).
  static int parse_ref_id_after_key(const std::string& dict, const std::string& key);
  std::vector<int> parse_ref_array_after_key(const std::string& dict, const std::string& key);

  // Page list and content (page_list.cpp, page_content.cpp).
  void find_pages();
  void collect_page_nodes(int node_id);
  static bool is_page_object(const std::string& dict);
  // The kids of a page-tree node as the walk lists them: references and dictionaries written
  // in place (as their negative numbers), in array order.
  std::vector<int> page_tree_kids(int node);
  void build_fallback_pages_from_streams();
  static bool looks_like_text_content_stream(const std::vector<uint8_t>& data);
  static bool has_flate_filter(const std::string& dict);
  std::vector<uint8_t> get_page_content(int page_index);

  // Page geometry (fonts/page_geometry.cpp).
  PageGeometry get_page_geometry(int page_index);

  // Page resources and per-page font maps (fonts/page_resources.cpp, fonts/codespace_maps.cpp,
  // fonts/font_matrices.cpp). An index without a page object gives an empty result.
  std::string find_page_resources(int page_index);
  std::string find_resource_dict(const std::string& resources, const std::string& key,
                                 bool body_fallback);
  std::map<std::string, int> get_page_font_name_to_id(int page_index);
  PageFontCodespaceMap get_page_font_codespace_map(int page_index);
  PageFontCodeBytesMap get_page_font_code_bytes_map(int page_index);
  PageFontMatrixMap get_page_font_matrix_map(int page_index);
  // Widths (fonts/font_widths.cpp), ascent, descent and style (fonts/vertical_metrics.cpp) and
  // the page's form XObjects with their own resource maps (fonts/form_xobjects.cpp).
  PageFontWidthMaps get_page_font_width_map(int page_index);
  PageFontVerticalMetricsMap get_page_font_vertical_metrics_map(int page_index);
  std::shared_ptr<const PageFormXObjectMap> get_page_form_xobject_map(int page_index);
  // Completing a cached Unicode map later from the font program, through process-wide glyph
  // tables (fonts/freetype_data_cache.cpp). Exported for outside callers.
  CidToGidMap load_cid_to_gid_map(const KorPdfObject& font);
  void fill_missing_unicode_from_freetype(const KorPdfObject& font, CodeToUnicodeMap& map,
                                          const std::map<int, std::string>& differences);
  bool patch_font_unicode_map_lazily(int font_obj_id);
  // Every colour space of the page's /ColorSpace resources, read afresh at each call
  // (fonts/page_color_spaces.cpp).
  PageColorSpaceMap get_page_color_space_map(int page_index);

  // Font objects and their programs (fonts/font_objects.cpp), code-to-Unicode maps
  // (fonts/code_to_unicode_maps.cpp).
  bool resolve_type0_descendant_font(const KorPdfObject& font, KorPdfObject& out);
  bool resolve_font_descriptor_dict(const KorPdfObject& font, std::string& out);
  std::vector<uint8_t> get_embedded_font_stream(int font_obj_id);
  PageFontUnicodeMaps get_page_font_unicode_map(int page_index);
  std::shared_ptr<const CodeToUnicodeMap> get_font_unicode_map_by_id(int font_obj_id);

  // Incremental updates (incremental_writer.cpp, page_content_writer.cpp).
  int get_max_obj_id();
  std::vector<uint8_t> save_incremental_update(const ObjectTextMap& replaced,
                                               const ObjectTextMap& added);
  std::vector<uint8_t> save_multiple_pages_content_incremental_to_bytes(
      const PageContentMap& pages, const StreamBytesMap& streams);
  bool save_multiple_pages_content_incremental(const PageContentMap& pages,
                                               const std::string& path,
                                               const StreamBytesMap& streams);
  bool save_page_content_incremental(int page_index, const std::vector<uint8_t>& content,
                                     const std::string& path);
  // Why the last save gave an empty result or false when it was refused (an encrypted
  // document, an update the library could not read back); empty otherwise.
  std::string last_save_error();
  void set_save_error(const std::string& reason);

  // Members, in declaration order. After opening, the file index, root, page lists and the
  // encrypted flag are read without a lock; the caches change only under their mutex.
  MappedFile mapped_file;  // a path document's path and why it could not be read; unmapped
  size_t size = 0;
  const uint8_t* data = nullptr;
  std::vector<uint8_t> owned;
  ObjectOffsets xref_offsets;
  int root_id = 0;
  std::vector<int> page_ids;
  // page_listings[i] is where page_ids[i] was met: a page named twice has two listings.
  std::vector<PageListing> page_listings;
  // Nodes written in place in their parent's /Kids (negative numbers), where they were met.
  std::map<int, PageListing> inline_node_listings;
  std::vector<int> fallback_content_ids;
  std::map<int, ObjStreamInfo> objstm_cache;
  std::map<int, ObjStreamEntry> objstm_entries;
  ObjectCache object_cache{limits::kDefaultObjectCacheBytes};
  bool encrypted = false;
  // Object numbers the cross-reference data uses besides the entries it records: the numbers
  // of cross-reference streams (which their /Index may leave out) and of the object streams
  // that entries name. New objects are numbered above them (xref_reader.cpp).
  int highest_structure_number = 0;
  // Whether opening had to mend the cross-reference data: a section it could not read, an
  // entry that did not parse, a chain that loops, or offsets taken from the object headers.
  // An update of such a file lists every object itself (xref_reader.cpp, incremental_writer.cpp).
  bool xref_damaged = false;
  // The chain from the last "startxref" that names a section was read whole, every link of it a
  // plain integer to a section that reads as one: readers that give up on any damage in a chain
  // read it too, so an update may chain to it (xref_reader.cpp, update_trailer.cpp).
  bool xref_chain_sound = false;
  // Where the offsets the file states count from: the "%PDF-" header's position when bytes
  // come before it and the newest section is found from there, as readers that shift every
  // offset by it read the file; 0 otherwise (xref_reader.cpp). The index, and every position
  // the code passes around, is in the bytes; an update states its offsets from this base.
  uint64_t offset_base = 0;
  // The trailer a repair reads when the newest section cannot be found: the dictionary of the
  // last section the file holds (xref_reader.cpp), else of its last "trailer" keyword, where
  // opening looked for the catalog (open_document.cpp); empty otherwise. An update with no
  // section to chain to keeps its entries.
  std::string repaired_trailer;
  // The values the fonts layer derives from the document (fonts/derived_value_caches.h), made
  // there on first use and destroyed with the document.
  OpaqueSlot derived_values;
  // Dictionaries written in place, by their negative numbers and by their text; read_obj
  // serves them like objects. Under mutex.
  std::map<int, std::shared_ptr<const KorPdfObject>> inline_objects;
  std::map<std::string, int> inline_object_ids;
  std::recursive_mutex mutex;         // the derived-value caches and inline objects
  std::recursive_mutex objstm_mutex;  // leaf lock: objstm_cache and objstm_entries
  // Leaf lock: object_cache, held only for one look-up or one store. Apart from the document
  // mutex because every page job reads dozens of objects: behind that mutex the workers of
  // get_all_text would queue on each other about once per page.
  ShortLock object_cache_mutex;
  // Header scan of the whole file, made once on the first offset that does not hold its object.
  std::once_flag header_scan_once;
  ObjectOffsets header_scan_offsets;
  // Why the last incremental save gave no result, when it was refused; empty otherwise.
  std::string save_error;
  // Bytes decoded with this document outside any call, over its life
  // (limits::call_decode_budget bounds them); a call brings its own budget
  // (pdf/decode_budget.h).
  std::atomic<size_t> decoded_bytes{0};
  // Decoded bytes of the object streams kept in objstm_cache, under objstm_mutex.
  size_t objstm_kept_bytes = 0;
};

}  // namespace KorExtract
