/* Prints MuPDF's compiled predefined CMaps as plain text for tools/gen_builtin_cmaps.py.
 *
 * Build (done by the Python generator):
 *   cc -O1 -o dump_builtin_cmaps tools/gen/dump_builtin_cmaps.c -Wl,--gc-sections -lmupdf -lmupdf-third -lm
 * The built-in tables are static records found by name, so no fz_context is created: that keeps
 * the link down to the CMap objects of the archive (a context would pull in every document
 * handler and their libraries, not all of which are installed).
 * Usage: dump_builtin_cmaps NAME...
 *
 * Output, per name:
 *   cmap NAME USECMAP|- WMODE
 *   space N LOW HIGH          (one per codespace range)
 *   range LOW HIGH OUT        (16-bit ranges)
 *   xrange LOW HIGH OUT       (32-bit ranges)
 *   mrange CODE INDEX         (one-to-many entries, INDEX into the pool)
 *   pool V V V ...            (the whole value pool on one line)
 *   end
 */
#include <stdio.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

static void dump(const char *name)
{
	pdf_cmap *cmap = pdf_load_builtin_cmap(NULL, name);
	int i;
	if (!cmap) {
		fprintf(stderr, "no built-in CMap named %s\n", name);
		return;
	}
	printf("cmap %s %s %d\n", name, cmap->usecmap_name[0] ? cmap->usecmap_name : "-", cmap->wmode);
	for (i = 0; i < cmap->codespace_len; i++)
		printf("space %d %u %u\n", cmap->codespace[i].n, cmap->codespace[i].low, cmap->codespace[i].high);
	for (i = 0; i < cmap->rlen; i++)
		printf("range %u %u %u\n", cmap->ranges[i].low, cmap->ranges[i].high, cmap->ranges[i].out);
	for (i = 0; i < cmap->xlen; i++)
		printf("xrange %u %u %u\n", cmap->xranges[i].low, cmap->xranges[i].high, cmap->xranges[i].out);
	for (i = 0; i < cmap->mlen; i++)
		printf("mrange %u %u\n", cmap->mranges[i].low, cmap->mranges[i].out);
	printf("pool");
	for (i = 0; i < cmap->dlen; i++)
		printf(" %d", cmap->dict[i]);
	printf("\nend\n");
}

int main(int argc, char **argv)
{
	int i;
	for (i = 1; i < argc; i++)
		dump(argv[i]);
	return 0;
}
