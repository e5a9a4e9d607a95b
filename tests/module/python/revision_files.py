"""Files of several revisions, written byte by byte for the redaction tests: each revision adds
objects and ends with a cross-reference table or stream, chained by /Prev or not."""
import re


class RevisionFile:
    """Objects are written as given; a section lists the objects (and frees) of its revision."""

    def __init__(self, start=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"):
        self.out = bytearray(start)
        self.listed = {}  # number -> (offset, generation) of this revision
        self.packed = {}  # number -> (object stream, index) of this revision
        self.freed = {}   # number -> the generation a reuse takes
        self.last_section = None
        self.max_num = 0

    def obj(self, num, body, gen=0):
        self.listed[num] = (len(self.out), gen)
        self.max_num = max(self.max_num, num)
        data = body.encode("latin-1") if isinstance(body, str) else body
        self.out += b"%d %d obj\n" % (num, gen) + data + b"\nendobj\n"

    def stream(self, num, data, entries="", gen=0, length=None):
        """length: the /Length value as written (a reference), else the data's size."""
        data = data.encode("latin-1") if isinstance(data, str) else data
        value = str(len(data)) if length is None else length
        self.obj(num, f"<< {entries} /Length {value} >>\nstream\n".encode("latin-1") + data +
                 b"\nendstream", gen)

    def objstm(self, num, objects):
        header = body = ""
        for k, (n, text) in enumerate(objects):
            header += f"{n} {len(body)} "
            body += text + "\n"
            self.packed[n] = (num, k)
            self.max_num = max(self.max_num, n)
        header += "\n"
        self.stream(num, header + body, f"/Type /ObjStm /N {len(objects)} /First {len(header)}")

    def free(self, num, next_gen):
        self.freed[num] = next_gen

    def _trailer_entries(self, root, chained):
        text = f"/Size {self.max_num + 1} /Root {root} 0 R"
        if chained and self.last_section is not None:
            text += f" /Prev {self.last_section}"
        return text

    def _done(self, at):
        self.last_section = at
        self.listed, self.packed, self.freed = {}, {}, {}

    def table(self, root=1, chained=True):
        """A classic section; chained=False leaves /Prev out (a file saved whole again)."""
        rows = {n: b"%010d %05d n\r\n" % place for n, place in self.listed.items()}
        rows.update({n: b"0000000000 %05d f\r\n" % gen for n, gen in self.freed.items()})
        if self.last_section is None or not chained:
            rows[0] = b"0000000000 65535 f\r\n"
        at = len(self.out)
        self.out += b"xref\n"
        for first, run in _runs(sorted(rows)):
            self.out += b"%d %d\n" % (first, len(run)) + b"".join(rows[n] for n in run)
        self.out += (f"trailer\n<< {self._trailer_entries(root, chained)} >>\n"
                     f"startxref\n{at}\n%%EOF\n").encode()
        self._done(at)

    def xref_stream(self, num, root=1, chained=True):
        at = len(self.out)
        self.max_num = max(self.max_num, num)
        rows = {n: (1, off, gen) for n, (off, gen) in self.listed.items()}
        rows.update({n: (2, s, k) for n, (s, k) in self.packed.items()})
        rows.update({n: (0, 0, gen) for n, gen in self.freed.items()})
        rows[num] = (1, at, 0)
        if self.last_section is None or not chained:
            rows[0] = (0, 0, 65535)
        data, index = b"", []
        for first, run in _runs(sorted(rows)):
            index += [first, len(run)]
            for n in run:
                kind, f2, f3 = rows[n]
                data += bytes([kind]) + f2.to_bytes(4, "big") + f3.to_bytes(2, "big")
        entries = (f"/Type /XRef {self._trailer_entries(root, chained)} /W [1 4 2] "
                   f"/Index [{' '.join(map(str, index))}]")
        self.listed = {}
        self.stream(num, data, entries)
        self.out += f"startxref\n{at}\n%%EOF\n".encode()
        self._done(at)

    def bytes(self):
        return bytes(self.out)


def _runs(numbers):
    run = []
    for n in numbers:
        if run and n != run[-1] + 1:
            yield run[0], run
            run = []
        run.append(n)
    if run:
        yield run[0], run


def revision_cuts(data):
    """The file as it stood at each revision: cut after each %%EOF and its line end."""
    return [data[:m.end()] for m in re.finditer(rb"%%EOF[\r\n]*", data)]
