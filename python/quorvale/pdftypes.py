"""Indirect references of a document."""


class PDFObjRef:
    """A reference to object `objid` of `doc` (None when there is no document)."""

    def __init__(self, doc, objid, genno=0):
        self.doc = doc
        self.objid = objid
        self.genno = genno

    def __repr__(self):
        return "<PDFObjRef:%d>" % self.objid

    def resolve(self):
        if self.doc is None:
            return None
        return self.doc.getobj(self.objid)
