; A stand-in for a DOS call-back verifier: it ends at once with the exit
; code it was assembled with (nasm -DCODE=n), 0 when the caller is confirmed.
        org 100h
        mov ax, 4C00h + CODE
        int 21h
